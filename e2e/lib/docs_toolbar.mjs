// How the documents page's top row is laid out in the window: the view buttons' boxes with the
// number of lines their label takes, and whether the note's name is cut.

/**
 * { modes: [{ mode, top, height, lines }], name: { text, title, cut }, badge } of the row shown
 * now; `cut` is true when the name is wider than its box (drawn with an ellipsis).
 */
export const docsToolbarLayout = (app) => app.session.execute(`
  const modes = [...document.querySelectorAll("[data-mode]")].map((button) => {
    const box = button.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(button);
    const lines = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size;
    return { mode: button.dataset.mode, top: Math.round(box.top), height: Math.round(box.height), lines };
  });
  const name = document.querySelector('[data-testid="doc-name"]');
  return {
    modes,
    name: name && { text: name.textContent, title: name.title, cut: name.scrollWidth > name.clientWidth },
    badge: document.querySelector('[data-testid="unsaved-badge"]')?.textContent ?? null,
  };`);

/** Fails unless the four view buttons stand on one line, each label on a single line. */
export function assertViewButtonsOnOneLine(assert, layout) {
  assert.equal(layout.modes.length, 4, JSON.stringify(layout));
  const [first] = layout.modes;
  for (const button of layout.modes) {
    assert.deepEqual([button.top, button.height, button.lines], [first.top, first.height, 1], JSON.stringify(layout.modes));
  }
}
