import { cleanup, render, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { preferEditHandle, type DocumentHandle } from "../../documents/documentHandles";
import { WysiwygEditor } from "./WysiwygEditor";

vi.mock("../../links/documentLinks", () => ({ activateLink: vi.fn() }));

afterEach(cleanup);

// Front matter and a list marker the serializer writes otherwise ("*" becomes "-"): an edit in
// the heading changes the heading only.
const NOTE = "---\ntitle: t\n---\n# Title\n\n* star item\n";
const EDITED = NOTE.replace("# Title", "# New Title");

async function mount(content = NOTE) {
  const onChange = vi.fn<(text: string) => void>();
  const onEdit = vi.fn();
  const ready = vi.fn<(handle: DocumentHandle) => void>();
  const view = render(<WysiwygEditor content={content} onChange={onChange} onEdit={onEdit} onReady={ready} />);
  await waitFor(() => expect(ready).toHaveBeenCalled());
  const surface = view.container.querySelector<
    HTMLElement & { editor: { commands: { insertContentAt(at: number, text: string): void; deleteRange(range: { from: number; to: number }): void; undo(): void } } }
  >(".wysiwyg-surface")!;
  return { ...view, onChange, onEdit, editor: surface.editor };
}

type Mounted = Awaited<ReturnType<typeof mount>>;

describe("the WYSIWYG editor's reports to the page", () => {
  it("marks nothing edited and reports nothing when nobody types, also when it goes", async () => {
    const { onChange, onEdit, unmount } = await mount();
    expect(preferEditHandle()?.getMarkdown?.()).toBeUndefined();
    unmount();
    expect(onEdit).not.toHaveBeenCalled();
    expect(onChange).not.toHaveBeenCalled();
  });

  it("marks a change at once and hands its text over when the editor goes", async () => {
    const { onChange, onEdit, editor, unmount } = await mount();
    editor.commands.insertContentAt(1, "New ");
    expect(onEdit).toHaveBeenCalledTimes(1);
    expect(onChange).not.toHaveBeenCalled();
    unmount();
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0]).toBe(EDITED);
  });

  it.each([
    ["undone", (editor: Mounted["editor"]) => editor.commands.undo()],
    ["deleted again", (editor: Mounted["editor"]) => editor.commands.deleteRange({ from: 1, to: 5 })],
  ])("after a change %s, has no text of its own and hands over the text as read, byte for byte", async (_case, takeBack) => {
    const { onChange, editor, unmount } = await mount();
    editor.commands.insertContentAt(1, "New ");
    expect(preferEditHandle()?.getMarkdown?.()).toBe(EDITED);
    takeBack(editor);
    expect(preferEditHandle()?.getMarkdown?.()).toBeUndefined();
    unmount();
    expect(onChange.mock.calls.at(-1)?.[0]).toBe(NOTE);
  });
});

describe("find in the WYSIWYG editor", () => {
  // Going to a match scrolls it into view, which measures text; this test's page has no layout,
  // and its ranges no boxes at all.
  beforeAll(() => {
    Range.prototype.getClientRects = () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect = () => new DOMRect();
  });
  afterAll(() => {
    delete (Range.prototype as Partial<Range>).getClientRects;
    delete (Range.prototype as Partial<Range>).getBoundingClientRect;
  });

  it("marks the match it goes to, and none once it counts anew or ends", async () => {
    const { container } = await mount("# Find\n\naa bb aa\n");
    const handle = preferEditHandle()!;
    const paragraph = container.querySelector(".wysiwyg-surface p")!;
    const marks = () => [...container.querySelectorAll(".find-match-current")];

    expect(handle.findCount?.("aa")).toBe(2);
    expect(marks()).toEqual([]);
    handle.gotoMatch?.(0);
    expect(marks()).toEqual([paragraph.firstChild]);
    handle.gotoMatch?.(1);
    expect(marks()).toEqual([paragraph.lastChild]);
    expect(marks()[0].textContent).toBe("aa");

    expect(handle.findCount?.("bb")).toBe(1);
    expect(marks()).toEqual([]);
    handle.gotoMatch?.(0);
    expect(marks().map((mark) => mark.textContent)).toEqual(["bb"]);
    handle.endFind?.();
    expect(marks()).toEqual([]);
  });
});
