import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { TreeContextMenu } from "./TreeContextMenu";

afterEach(() => {
  cleanup();
  document.body.replaceChildren();
});

/** A tree (a scrolling list holding the row the menu opens on) beside an editor, and the menu open on the row. */
function openMenuOnRow() {
  const tree = document.body.appendChild(document.createElement("div"));
  const row = tree.appendChild(document.createElement("div"));
  const editor = document.body.appendChild(document.createElement("div"));
  const onClose = vi.fn();
  render(
    <I18nProvider>
      <TreeContextMenu x={10} y={10} anchor={row} actions={["rename", "delete"]} onChoose={vi.fn()} onClose={onClose} />
    </I18nProvider>,
  );
  return { tree, row, editor, onClose };
}

describe("the tree's context menu", () => {
  it("stays open while another part of the window scrolls", () => {
    const { editor, onClose } = openMenuOnRow();
    fireEvent.scroll(editor);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["the list holding its row", ({ tree }: ReturnType<typeof openMenuOnRow>) => tree],
    ["the window", () => document],
  ])("closes when %s scrolls", (_case, scrolled) => {
    const opened = openMenuOnRow();
    fireEvent.scroll(scrolled(opened));
    expect(opened.onClose).toHaveBeenCalled();
  });

  it("closes on any scroll once its row is gone from the page", () => {
    const { row, editor, onClose } = openMenuOnRow();
    row.remove();
    fireEvent.scroll(editor);
    expect(onClose).toHaveBeenCalled();
  });
});
