import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { AppError } from "../invoke";
import {
  createDirectory,
  createDocument,
  deleteDocument,
  listFilesByType,
  pickDirectory,
  pickDocumentFile,
  pickSavePath,
  pickSharedDownloadPath,
  pickUploadDirectory,
  pickUploadFile,
  readDocument,
  writeDocument,
} from "./files";

let shell: FakeShell | undefined;
afterEach(() => shell?.remove());

const argsOf = (name: string) => shell!.calls.filter((call) => call.name === name).map((call) => call.args);

describe("document wrappers", () => {
  it("send the keys the commands read and map the replies to camelCase", async () => {
    shell = installFakeShell({
      read_document: () => ({ path: "/r/a.md", name: "a.md", content: "# a", size: 3, modified_at: null }),
      write_document: () => ({ path: "/r/a.md", name: "a.md", size: 1, saved_at: "s" }),
      create_document: () => ({ path: "/r/m.km", name: "m.km", content: "{}", size: 2, modified_at: "m" }),
      create_directory: () => ({ path: "/r/资料", name: "资料" }),
      delete_document: () => ({ path: "/r/a.md" }),
    });
    expect(await readDocument("/r/a.md")).toEqual({ path: "/r/a.md", name: "a.md", content: "# a", size: 3, modifiedAt: null });
    expect(await writeDocument("/r/a.md", "x")).toEqual({ path: "/r/a.md", name: "a.md", size: 1, savedAt: "s" });
    expect((await createDocument("/r", "m", "km", "{}")).modifiedAt).toBe("m");
    expect(await createDirectory("/r", "资料")).toEqual({ path: "/r/资料", name: "资料" });
    expect(await deleteDocument("/r/a.md")).toBe("/r/a.md");

    expect(argsOf("read_document")).toEqual([{ path: "/r/a.md" }]);
    expect(argsOf("write_document")).toEqual([{ path: "/r/a.md", content: "x" }]);
    expect(argsOf("create_document")).toEqual([{ dir: "/r", name: "m", kind: "km", content: "{}" }]);
    expect(argsOf("create_directory")).toEqual([{ dir: "/r", name: "资料" }]);
    expect(argsOf("delete_document")).toEqual([{ path: "/r/a.md" }]);
  });

  it("answers only the entries of a listing by type, without their times", async () => {
    shell = installFakeShell({
      list_files_by_type: () => ({
        root: "/up",
        entries: [{ name: "a.pdf", path: "/up/a.pdf", relative_path: "a.pdf", size: 4, modified_at: "m" }],
        truncated: false,
        total: 1,
      }),
    });
    expect(await listFilesByType("/up", ["pdf"])).toEqual([{ name: "a.pdf", path: "/up/a.pdf", relativePath: "a.pdf", size: 4 }]);
    expect(argsOf("list_files_by_type")).toEqual([{ root: "/up", extensions: ["pdf"] }]);
  });

  it("passes the back end's refusal on as an AppError of the command", async () => {
    shell = installFakeShell({
      create_document: () => {
        throw "参数不合法：已存在同名文件：/r/a.md";
      },
    });
    const failure = await createDocument("/r", "a").catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(AppError);
    expect(failure).toMatchObject({ command: "create_document", message: "参数不合法：已存在同名文件：/r/a.md" });
  });
});

describe("dialog wrappers", () => {
  it("answer the chosen path or null and send the save dialog's arguments", async () => {
    shell = installFakeShell({
      pick_directory: () => "/notes",
      pick_document_file: () => null,
      pick_upload_file: () => "/up/a.pdf",
      pick_upload_directory: () => null,
      pick_save_path: () => "/out/a.md",
      pick_shared_download_path: () => null,
    });
    expect(await pickDirectory()).toBe("/notes");
    expect(await pickDocumentFile()).toBeNull();
    expect(await pickUploadFile()).toBe("/up/a.pdf");
    expect(await pickUploadDirectory()).toBeNull();
    expect(await pickSavePath("未命名文档.md", ["md", "markdown"])).toBe("/out/a.md");
    expect(await pickSharedDownloadPath("报告.pdf")).toBeNull();
    expect(argsOf("pick_save_path")).toEqual([{ defaultName: "未命名文档.md", extensions: ["md", "markdown"] }]);
    expect(argsOf("pick_shared_download_path")).toEqual([{ defaultName: "报告.pdf" }]);
    expect(argsOf("pick_document_file")).toEqual([{}]);
  });
});
