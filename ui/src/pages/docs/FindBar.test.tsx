import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { registerDocumentHandle } from "../../documents/documentHandles";
import { I18nProvider } from "../../i18n/I18nProvider";
import { FIND_DELAY_MS, FindBar } from "./FindBar";

const NOTE = "The first needle. Filler. The second needle. More. The last needle.";

let unregister: () => void = () => {};
beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  unregister();
  vi.useRealTimers();
});

/** A find bar over an editor holding NOTE; answers the editor's calls as they come. */
function renderFindBar() {
  const findCount = vi.fn((query: string) => (query === "" ? 0 : NOTE.split(query).length - 1));
  const gotoMatch = vi.fn();
  unregister = registerDocumentHandle("edit", { findCount, gotoMatch });
  render(
    <I18nProvider>
      <FindBar recountKey="wysiwyg:1" text={NOTE} focusSignal={0} onClose={() => {}} />
    </I18nProvider>,
  );
  const input = screen.getByRole("search").querySelector("input")!;
  const type = (query: string) => fireEvent.change(input, { target: { value: query } });
  const counter = () => screen.getByTestId("find-counter").textContent;
  const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
  return { input, type, counter, wait, findCount, gotoMatch };
}

describe("the find bar", () => {
  it("counts the query's matches once typing stops, and Enter goes to the first", () => {
    const { input, type, counter, wait, gotoMatch } = renderFindBar();
    type("needle");
    wait(FIND_DELAY_MS);
    expect(counter()).toBe("/3");
    fireEvent.keyDown(input, { key: "Enter" });
    expect(gotoMatch.mock.calls).toEqual([[0]]);
    expect(counter()).toBe("1/3");
  });

  // Enter pressed before the count of the last keystroke is due, as a quick typist or a busy
  // machine does it: the step counts the query first, and no late count takes its match away.
  it.each([
    ["nothing counted yet", [], false, 0, "1/3"],
    ["the query's start counted already", ["ne"], false, 0, "1/3"],
    ["the query's start counted already, going back", ["ne"], true, 2, "3/3"],
    ["a query with fewer matches counted already", ["The l"], false, 0, "1/3"],
  ])("with %s, Enter right after typing goes to the match of what was typed and keeps it", (_case, typedBefore, shift, index, shown) => {
    const { input, type, counter, wait, findCount, gotoMatch } = renderFindBar();
    for (const query of typedBefore) {
      type(query);
      wait(FIND_DELAY_MS);
    }
    type("needle");
    fireEvent.keyDown(input, { key: "Enter", shiftKey: shift });
    expect(gotoMatch.mock.calls).toEqual([[index]]);
    expect(counter()).toBe(shown);

    const countsAtEnter = findCount.mock.calls.length;
    wait(FIND_DELAY_MS * 5);
    expect(findCount).toHaveBeenCalledTimes(countsAtEnter);
    expect(counter()).toBe(shown);
  });

  it("goes on from the current match once the count is taken", () => {
    const { input, type, counter, findCount, gotoMatch } = renderFindBar();
    type("needle");
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.keyDown(input, { key: "Enter" });
    expect(gotoMatch.mock.calls).toEqual([[0], [1]]);
    expect(counter()).toBe("2/3");
    expect(findCount.mock.calls).toEqual([["needle"]]);
  });
});
