import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useDocumentStore } from "../../stores/documentStore";
import { DocumentViews } from "./DocumentViews";
import { FIRST_SLICE_CHARS } from "./wysiwygSource";

vi.mock("../../links/documentLinks", () => ({ activateLink: vi.fn(), openWikiTarget: vi.fn() }));

afterEach(() => {
  cleanup();
  useDocumentStore.getState().closeDocument();
});

const LAST_LINE = "The last line.";
const longNote = () => `# Long\n\n${Array.from({ length: 800 }, (_, n) => `Paragraph ${n} with *emphasis* and some words.`).join("\n\n")}\n\n${LAST_LINE}\n`;

function openNote(text: string, revision: number) {
  useDocumentStore.setState({ path: "/notes/n.md", name: "n.md", content: text, baseline: text, revision, opening: false });
}

/** The WYSIWYG view of the open note, and every moment it said it was not busy while its editor did not hold the note's last line. */
function renderWysiwyg() {
  const view = render(<DocumentViews mode="wysiwyg" onReady={vi.fn()} />);
  const scroller = view.container.querySelector<HTMLElement>("[data-view=wysiwyg]")!;
  const idleTooSoon: boolean[] = [];
  const holdsLastLine = () => (scroller.querySelector(".wysiwyg-surface")?.textContent ?? "").includes(LAST_LINE);
  new MutationObserver(() => {
    if (!scroller.hasAttribute("aria-busy") && !holdsLastLine()) idleTooSoon.push(true);
  }).observe(scroller, { attributes: true, attributeFilter: ["aria-busy"] });
  return { scroller, idleTooSoon };
}

describe("the WYSIWYG view's busy mark", { timeout: 90_000 }, () => {
  it.each([
    ["a short note", `# Short\n\n${LAST_LINE}\n`, 0],
    ["a long note read in after its first screen", longNote(), 2 * FIRST_SLICE_CHARS],
  ])("is on from the view's first frame until %s is all in the editor", async (_case, text, atLeast) => {
    expect(text.length).toBeGreaterThanOrEqual(atLeast);
    openNote(text, 1);
    const { scroller, idleTooSoon } = renderWysiwyg();
    expect(scroller.getAttribute("aria-busy")).toBe("true");
    await waitFor(() => expect(scroller.hasAttribute("aria-busy")).toBe(false), { timeout: 60_000 });
    expect(idleTooSoon).toEqual([]);
  });

  it("is on again while another note is being opened, and until that note is in", async () => {
    openNote(`# First\n\n${LAST_LINE}\n`, 1);
    const { scroller } = renderWysiwyg();
    await waitFor(() => expect(scroller.hasAttribute("aria-busy")).toBe(false));
    act(() => useDocumentStore.setState({ opening: true }));
    expect(scroller.getAttribute("aria-busy")).toBe("true");
    act(() => openNote(`# Second\n\n${LAST_LINE}\n`, 2));
    expect(scroller.getAttribute("aria-busy")).toBe("true");
    await waitFor(() => expect(scroller.querySelector(".wysiwyg-surface h1")?.textContent).toBe("Second"));
    await waitFor(() => expect(scroller.hasAttribute("aria-busy")).toBe(false));
  });
});
