import { fireEvent, render, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { OutlineList } from "./NoteOutline";

const headings = Array.from({ length: 1000 }, (_, index) => ({ level: (index % 3) + 1, text: `Heading ${index}`, slug: `heading-${index}` }));

/** Where a drawn row sits in the list: its layer's offset and the rows before it on that layer. */
function placedAt(row: HTMLElement) {
  const layer = row.parentElement as HTMLElement;
  const offset = Number(/translateY\((\d+)px\)/.exec(layer.style.transform)?.[1]);
  return offset + [...layer.children].indexOf(row) * 28;
}

it("draws only the headings scrolled to, each where it belongs, and a click picks that heading", () => {
  const onPick = vi.fn();
  const { container } = render(
    <I18nProvider>
      <OutlineList headings={headings} onPick={onPick} className="" />
    </I18nProvider>,
  );
  const scroller = container.firstElementChild as HTMLElement;
  const drawn = () => [...container.querySelectorAll("button")].map((button) => button.textContent);
  expect((scroller.firstElementChild as HTMLElement).style.height).toBe(`${1000 * 28}px`);
  expect(drawn()[0]).toBe("Heading 0");
  expect(drawn().length).toBeLessThan(100);

  scroller.scrollTop = 500 * 28;
  fireEvent.scroll(scroller);
  expect(drawn()).toContain("Heading 500");
  expect(drawn()).not.toContain("Heading 0");
  const button = screen.getByText("Heading 500");
  expect(placedAt(button)).toBe(500 * 28);
  expect(button.style.paddingLeft).toBe(`${(headings[500].level - 1) * 14 + 12}px`);
  fireEvent.click(button);
  expect(onPick).toHaveBeenCalledWith("heading-500");
});
