import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../i18n/I18nProvider";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";

afterEach(cleanup);

function renderDialog(cancelOnClickBeside?: boolean) {
  const onAnswer = vi.fn();
  render(
    <I18nProvider>
      <UnsavedChangesDialog title="标题" message="消息" discardLabel="不保存" testId="question" cancelOnClickBeside={cancelOnClickBeside} onAnswer={onAnswer} />
    </I18nProvider>,
  );
  return onAnswer;
}

describe("the unsaved-changes question", () => {
  it("offers cancel first and focused, then the caller's discard label and save, under the caller's title", () => {
    renderDialog();
    const dialog = screen.getByRole("alertdialog", { name: "标题" });
    expect(dialog.textContent).toContain("消息");
    const buttons = [...dialog.querySelectorAll("button")];
    expect(buttons.map((button) => button.textContent)).toEqual(["取消", "不保存", "保存"]);
    expect(document.activeElement).toBe(buttons[0]);
  });

  it.each(["cancel", "discard", "save"])("answers %s for its button", (answer) => {
    const onAnswer = renderDialog();
    fireEvent.click(screen.getByTestId("question").querySelector(`[data-answer="${answer}"]`)!);
    expect(onAnswer.mock.calls).toEqual([[answer]]);
  });

  it("answers cancel for Escape", () => {
    const onAnswer = renderDialog();
    fireEvent.keyDown(screen.getByRole("button", { name: "保存" }), { key: "Escape" });
    expect(onAnswer.mock.calls).toEqual([["cancel"]]);
  });

  it.each([
    [true, [["cancel"]]],
    [false, []],
  ])("with cancelOnClickBeside %s, a press beside the panel answers %j; one on the panel never does", (cancelOnClickBeside, answers) => {
    const onAnswer = renderDialog(cancelOnClickBeside);
    const panel = screen.getByRole("alertdialog");
    fireEvent.mouseDown(panel);
    fireEvent.mouseDown(panel.parentElement!);
    expect(onAnswer.mock.calls).toEqual(answers);
  });
});
