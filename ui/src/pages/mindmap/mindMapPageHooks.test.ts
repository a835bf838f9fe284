// @vitest-environment node
import { describe, expect, it } from "vitest";
import { leaveRepositoryScope } from "../../stores/repositoryScope";
import { mindMapPage, registerMindMapPage } from "./mindMapPageHooks";

describe("mindMapPageHooks", () => {
  it("hands remap and close to the shown page, and a clear asked while none was shown to the next page", () => {
    const calls: string[] = [];
    const page = {
      remap: (from: string, to: string) => calls.push(`remap ${from} ${to}`),
      close: (path: string) => calls.push(`close ${path}`),
      clear: () => calls.push("clear"),
    };
    leaveRepositoryScope();
    mindMapPage.remap("/a.km", "/b.km");
    expect(calls).toEqual([]);
    const unregister = registerMindMapPage(page);
    expect(calls).toEqual(["clear"]);
    mindMapPage.remap("/a.km", "/b.km");
    mindMapPage.close("/b.km");
    unregister();
    mindMapPage.close("/b.km");
    registerMindMapPage(page)();
    expect(calls).toEqual(["clear", "remap /a.km /b.km", "close /b.km"]);
  });
});
