import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import type { LinkHost } from "../links/documentLinks";
import type { ViewerState } from "./viewerDocument";
import { ViewerPage } from "./ViewerPage";

const links = vi.hoisted(() => ({
  host: null as LinkHost | null,
  setLinkHost: vi.fn((host: LinkHost) => {
    links.host = host;
  }),
  activateLink: vi.fn(async () => {}),
  openWikiTarget: vi.fn(async () => {}),
}));
vi.mock("../links/documentLinks", () => links);

const loading = vi.hoisted(() => ({ loadViewerDocument: vi.fn() }));
vi.mock("./viewerDocument", async (importOriginal) => ({ ...(await importOriginal<object>()), ...loading }));

// The outline is built by a worker the test environment does not have.
vi.mock("../markdown/outlineBuilder", () => ({
  startOutlineWorker: () => null,
  OutlineBuilder: class {
    request() {}
    stop() {}
  },
}));

const ready = (name: string, content: string): ViewerState => ({ status: "ready", name, content, path: `/vault/${name}`, repository: null });

// Long enough that its start is shown before its whole.
const target = [
  "# Target",
  ...Array.from({ length: 1500 }, (_, index) => `Opening paragraph ${index + 1}, long enough to take a line of its own.`),
  "# Second heading",
  "Second paragraph 1,",
].join("\n\n");

let scrolled: string[];

beforeEach(() => {
  scrolled = [];
  Element.prototype.scrollIntoView = function (this: Element) {
    scrolled.push(this.id);
  };
  window.history.replaceState(null, "", "/mdview.html?path=%2Fvault%2FSource.md&src=local");
  loading.loadViewerDocument.mockReset();
});
afterEach(cleanup);

describe("ViewerPage", () => {
  // The note a link names may be read before the window has drawn its loading state: it still
  // gets a view of its own, scrolled to the heading.
  it.each([
    ["read after its loading state is drawn", () => new Promise<ViewerState>((resolve) => setTimeout(() => resolve(ready("Target.md", target)), 0))],
    ["read before its loading state is drawn", () => Promise.resolve(ready("Target.md", target))],
  ])("a followed link shows the linked note at its heading, %s", async (_case, readTarget) => {
    loading.loadViewerDocument.mockResolvedValueOnce(ready("Source.md", "[[Target#Second heading]]"));
    render(
      <I18nProvider>
        <ViewerPage />
      </I18nProvider>,
    );
    await screen.findByText("Source.md");

    loading.loadViewerDocument.mockImplementationOnce(readTarget);
    // As a click does: outside the test's act scope, so the page's own scheduler orders the work.
    links.host!.open("/vault/Target.md", "local", "Second heading");
    await screen.findByText("Target.md");

    expect(loading.loadViewerDocument).toHaveBeenLastCalledWith(expect.objectContaining({ path: "/vault/Target.md", heading: "Second heading" }));
    expect(scrolled).toEqual(["user-content-second-heading"]);
    expect(screen.getByText("Second paragraph 1,")).toBeTruthy();
  });
});
