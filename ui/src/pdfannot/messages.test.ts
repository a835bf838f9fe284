import { afterEach, describe, expect, it } from "vitest";
import { askConfirm, showToast } from "./messages";

afterEach(() => document.body.replaceChildren());

describe("page messages", () => {
  it("shows text from files and notes as text, one paragraph per line", () => {
    showToast("导入已取消：该批注文件属于「<img src=x onerror=alert(1)>」\n原因：文件名或文件大小不一致", "warning");
    const toast = document.querySelector(".toast-warning")!;
    expect(toast.querySelectorAll("p")).toHaveLength(2);
    expect(toast.querySelector("img")).toBeNull();
    expect(toast.textContent).toContain("<img src=x onerror=alert(1)>");
  });

  it("answers the confirmation by its buttons and cancels on a click outside", async () => {
    const asked = askConfirm(["当前已有 2 条批注", "<b>x</b>"], { confirmText: "继续导入" });
    expect(document.querySelector(".confirm-card b")).toBeNull();
    expect(document.activeElement?.textContent).toBe("继续导入");
    (document.querySelector(".confirm-buttons .primary") as HTMLButtonElement).click();
    expect(await asked).toBe(true);

    const outside = askConfirm(["?"]);
    document.querySelector(".confirm-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    expect(await outside).toBe(false);
    expect(document.querySelector(".confirm-backdrop")).toBeNull();
  });
});
