import { Editor } from "@tiptap/core";
import { afterEach, describe, expect, it } from "vitest";
import { wysiwygExtensions } from "./wysiwygExtensions";
import { markdownOf } from "./wysiwygMarkdown";

let editor: Editor | null = null;
afterEach(() => {
  editor?.destroy();
  editor = null;
});

function mount(markdown: string): Editor {
  editor = new Editor({ element: document.createElement("div"), extensions: wysiwygExtensions(), content: markdown });
  return editor;
}

const checkboxes = (editor: Editor) => [...editor.view.dom.querySelectorAll<HTMLInputElement>("li[data-checked] > label > input[type=checkbox]")];

describe("WYSIWYG task items", () => {
  it("name their checkbox after the item's text and carry no hidden copy of it", () => {
    const view = mount("- [ ] buy milk\n- [x] call home").view;
    expect(checkboxes(editor!).map((box) => [box.getAttribute("aria-label"), box.checked])).toEqual([
      ["Task item checkbox for buy milk", false],
      ["Task item checkbox for call home", true],
    ]);
    expect([...view.dom.querySelectorAll("li[data-checked] > label")].map((label) => label.textContent)).toEqual(["", ""]);
  });

  it("follow typing in the checkbox's name and a click in the Markdown", () => {
    const editor = mount("- [ ] buy milk");
    editor.commands.insertContentAt(editor.state.doc.resolve(3).end(), " today");
    const [box] = checkboxes(editor);
    expect(box.getAttribute("aria-label")).toBe("Task item checkbox for buy milk today");
    box.checked = true;
    box.dispatchEvent(new Event("change"));
    expect(markdownOf(editor)).toBe("- [x] buy milk today");
  });
});
