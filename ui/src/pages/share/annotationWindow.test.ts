import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { ANNOTATIONS_FLUSHED_EVENT, FLUSH_LIMIT_MS, annotationWindowUrl, openAnnotationWindow } from "./annotationWindow";

let shell: FakeShell;
afterEach(() => {
  shell?.remove();
  vi.useRealTimers();
});

const names = () => shell.calls.map((call) => call.name);
const settled = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("annotation windows", () => {
  it("keeps the name whole in the address, decoded once by the page", () => {
    const url = annotationWindowUrl(7, "100% 报告&.pdf", "dark");
    const query = new URLSearchParams(url.split("?")[1]);
    expect(url.startsWith("/pdfannot/index.html?transport=desktop&docId=7&fname=")).toBe(true);
    expect([...query.entries()]).toEqual([
      ["transport", "desktop"],
      ["docId", "7"],
      ["fname", "100% 报告&.pdf"],
      ["theme", "dark"],
    ]);
  });

  it("opens one window per document and focuses it on a second click", async () => {
    shell = installFakeShell();
    await openAnnotationWindow(7, "a.pdf", "light");
    await openAnnotationWindow(7, "a.pdf", "light");
    expect(names().filter((name) => name.startsWith("window:create"))).toEqual(["window:create:pdfannot-7"]);
    expect(names()).toContain("window:focus:pdfannot-7");
    expect(shell.created.get("pdfannot-7")).toMatchObject({ title: "批注 - a.pdf", width: 1280, height: 860, decorations: false });
  });

  it("closes once the page reports its save, and at once when the page cannot be reached", async () => {
    shell = installFakeShell({ flush_pdf_annotations: () => null });
    await openAnnotationWindow(1, "a.pdf", "light");
    const closed = shell.requestClose("pdfannot-1");
    await settled();
    expect(names()).not.toContain("window:destroy:pdfannot-1");
    shell.emit(ANNOTATIONS_FLUSHED_EVENT, { label: "pdfannot-2", ok: true });
    await settled();
    expect(names()).not.toContain("window:destroy:pdfannot-1");
    shell.emit(ANNOTATIONS_FLUSHED_EVENT, { label: "pdfannot-1", ok: true });
    await closed;
    expect(names()).toContain("window:destroy:pdfannot-1");

    shell.handle("flush_pdf_annotations", () => {
      throw "内部错误：批注窗口不存在：pdfannot-3";
    });
    await openAnnotationWindow(3, "c.pdf", "light");
    await shell.requestClose("pdfannot-3");
    expect(names()).toContain("window:destroy:pdfannot-3");
  });

  it("asks before closing when the save failed, and keeps the window when the user says no", async () => {
    let answer = false;
    shell = installFakeShell({ flush_pdf_annotations: () => null, "dialog|confirm": () => answer });
    await openAnnotationWindow(4, "d.pdf", "light");
    const kept = shell.requestClose("pdfannot-4");
    await settled();
    shell.emit(ANNOTATIONS_FLUSHED_EVENT, { label: "pdfannot-4", ok: false, message: "远程服务不可用" });
    await kept;
    const question = shell.calls.find((call) => call.name === "dialog|confirm");
    expect(String(question?.args.message)).toContain("远程服务不可用");
    expect(shell.windowLabels).toContain("pdfannot-4");

    answer = true;
    const closed = shell.requestClose("pdfannot-4");
    await settled();
    shell.emit(ANNOTATIONS_FLUSHED_EVENT, { label: "pdfannot-4", ok: false, message: "远程服务不可用" });
    await closed;
    expect(shell.windowLabels).not.toContain("pdfannot-4");
  });

  it("puts a save that never answers to the user after the time limit", async () => {
    vi.useFakeTimers();
    shell = installFakeShell({ flush_pdf_annotations: () => null, "dialog|confirm": () => true });
    await openAnnotationWindow(5, "e.pdf", "light");
    const closed = shell.requestClose("pdfannot-5");
    await vi.advanceTimersByTimeAsync(FLUSH_LIMIT_MS);
    await closed;
    expect(String(shell.calls.find((call) => call.name === "dialog|confirm")?.args.message)).toContain("保存超时");
    expect(shell.windowLabels).not.toContain("pdfannot-5");
  });

  it("a second close request while saving closes the window at once", async () => {
    shell = installFakeShell({ flush_pdf_annotations: () => null });
    await openAnnotationWindow(6, "f.pdf", "light");
    void shell.requestClose("pdfannot-6");
    await settled();
    await shell.requestClose("pdfannot-6");
    expect(shell.windowLabels).not.toContain("pdfannot-6");
  });
});
