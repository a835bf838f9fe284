import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nProvider } from "../../i18n/I18nProvider";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { BatchUploadDialog } from "./BatchUploadDialog";

let shell: FakeShell;
afterEach(() => {
  cleanup();
  shell?.remove();
});

const entries = [1, 2, 3, 4, 5].map((n) => ({ name: `f${n}.docx`, path: `/up/sub/f${n}.docx`, relative_path: `sub/f${n}.docx`, size: n, modified_at: null }));
const statuses = () => [...document.querySelectorAll(".batch-status")].map((cell) => (cell as HTMLElement).dataset.status);
const startButton = () => document.querySelector(".batch-start") as HTMLButtonElement;

describe("BatchUploadDialog", () => {
  it("stops at a failing third file, resumes from it and reports the whole batch", async () => {
    let failThird = true;
    shell = installFakeShell({
      pick_upload_directory: () => "/up",
      list_files_by_type: () => ({ root: "/up", truncated: false, total: 5, entries }),
      upload_shared_document: ({ docName }) => {
        if (docName === "f3.docx" && failThird) throw "内部错误：远程请求失败（500）：boom";
        return "";
      },
    });
    const allUploaded = vi.fn();
    render(
      <I18nProvider>
        <BatchUploadDialog onClose={() => {}} onAllUploaded={allUploaded} />
      </I18nProvider>,
    );
    fireEvent.click(screen.getByText("选择上传目录"));
    await screen.findByText("搜索结果：5 个文件");
    expect(shell.calls.find((call) => call.name === "list_files_by_type")?.args).toEqual({
      root: "/up",
      extensions: ["xls", "xlsx", "doc", "docx", "ppt", "pptx"],
    });
    expect(screen.getAllByText("sub")).toHaveLength(5);

    fireEvent.click(startButton());
    await waitFor(() => expect(statuses()).toEqual(["success", "success", "failed", "pending", "pending"]));
    expect(screen.getByText("第 3 个文件上传失败：内部错误：远程请求失败（500）：boom")).toBeTruthy();
    expect(startButton().textContent).toBe("继续上传（第 3 个）");
    expect(allUploaded).not.toHaveBeenCalled();

    failThird = false;
    fireEvent.click(startButton());
    await waitFor(() => expect(statuses().every((status) => status === "success")).toBe(true));
    await screen.findByText("上传完成：成功 5 个");
    const sent = shell.calls.filter((call) => call.name === "upload_shared_document").map((call) => call.args.docName);
    expect(sent).toEqual(["f1.docx", "f2.docx", "f3.docx", "f3.docx", "f4.docx", "f5.docx"]);
    expect(shell.calls.find((call) => call.name === "upload_shared_document")?.args).toEqual({
      filePath: "/up/sub/f1.docx", docName: "f1.docx", category: "Office 文档", docTags: "", description: "f1.docx",
    });
    expect(startButton().textContent).toBe("全部上传完成");
    expect(startButton().disabled).toBe(true);
    expect(allUploaded).toHaveBeenCalledTimes(1);
  });

  it("rescans when the category changes, dropping earlier statuses", async () => {
    shell = installFakeShell({
      pick_upload_directory: () => "/up",
      list_files_by_type: () => ({ root: "/up", truncated: false, total: 5, entries }),
      upload_shared_document: () => {
        throw "x";
      },
    });
    render(
      <I18nProvider>
        <BatchUploadDialog onClose={() => {}} onAllUploaded={() => {}} />
      </I18nProvider>,
    );
    fireEvent.click(screen.getByText("选择上传目录"));
    await screen.findByText("搜索结果：5 个文件");
    fireEvent.click(startButton());
    await waitFor(() => expect(statuses()[0]).toBe("failed"));
    fireEvent.change(document.querySelector("select")!, { target: { value: "text" } });
    await waitFor(() => expect(startButton().textContent).toBe("开始上传"));
    expect(statuses()).toEqual(["pending", "pending", "pending", "pending", "pending"]);
    expect(shell.calls.filter((call) => call.name === "list_files_by_type").at(-1)?.args.extensions).toEqual(["txt", "md", "log"]);
  });
});
