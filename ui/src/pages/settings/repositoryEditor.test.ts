// @vitest-environment node
import { describe, expect, it } from "vitest";
import { translateIn } from "../../i18n/locales";
import type { RepositoryView } from "../../lib/commands/repositoryRecords";
import { editorFormFor, formToSave, newEditorForm, timeoutFromField, type EditorForm } from "./repositoryEditor";
import { forbiddenNameChars, isUnsafeName } from "./repositoryNames";

const t = (key: string, params?: Record<string, string | number>) => translateIn("zh-CN", key, params);

describe("repository names", () => {
  it.each([
    ["a<b|c", ["<", "|"]],
    ["a\tb\tc", ["U+0009"]],
    ['x:"y"/\\?*>', [":", '"', "/", "\\", "?", "*", ">"]],
    ["del\u007f", ["U+007F"]],
    ["个人笔记 2026", []],
  ])("%j has the forbidden characters %j", (name, chars) => {
    expect(forbiddenNameChars(name)).toEqual(chars);
  });

  it.each([
    [".", true],
    ["..", true],
    ["notes.", true],
    ["Con.md", true],
    ["Lpt3.notes", true],
    ["nul", true],
    ["COM10", false],
    ["COM0", false],
    ["console", false],
    ["My notes", false],
  ])("%j is unsafe: %s", (name, unsafe) => {
    expect(isUnsafeName(name)).toBe(unsafe);
  });
});

describe("time-out field", () => {
  it.each([
    ["", 10000],
    ["  ", 10000],
    ["0", 10000],
    ["-5", 10000],
    ["abc", 10000],
    ["500", 500],
    ["1e3", 1000],
    ["9007199254740991", 9007199254740991],
    ["1500.5", null],
    ["9007199254740992", null],
    ["1e21", null],
  ])("%j gives %s", (text, expected) => {
    expect(timeoutFromField(text)).toBe(expected);
  });
});

const repository = (patch: Partial<RepositoryView> = {}): RepositoryView => ({
  id: "r1",
  name: "团队知识库",
  kind: "remote",
  local: { rootPath: null, ignore: ["node_modules"] },
  remote: { baseUrl: "https://kb.test/api", projectId: "team", timeoutMs: 2500, verifyTls: false, hasToken: true, tokenHint: "…abcd" },
  proxy: { enabled: true, url: "http://127.0.0.1:7890", bypassLocal: false },
  createdAt: "c",
  updatedAt: "u",
  ...patch,
});

const withForm = (patch: (form: EditorForm) => void) => {
  const form = newEditorForm();
  patch(form);
  return formToSave(form, t);
};

describe("opening the editor", () => {
  it("starts a new repository as a local one with the defaults", () => {
    expect(newEditorForm()).toEqual({
      name: "",
      kind: "local",
      local: { rootPath: null, ignore: [".git", "node_modules", "target", "dist", ".cache"] },
      remote: { baseUrl: "http://127.0.0.1:8000", projectId: "default", timeout: "10000", verifyTls: true, token: null },
      proxy: { enabled: false, url: null, bypassLocal: true },
    });
  });

  it("takes a repository's values, but never its token, and the full edition's project", () => {
    expect(editorFormFor(repository())).toEqual({
      name: "团队知识库",
      kind: "remote",
      local: { rootPath: null, ignore: ["node_modules"] },
      remote: { baseUrl: "https://kb.test/api", projectId: "default", timeout: "2500", verifyTls: false, token: null },
      proxy: { enabled: true, url: "http://127.0.0.1:7890", bypassLocal: false },
    });
  });
});

describe("saving", () => {
  it.each([
    ["a blank name", (f: EditorForm) => (f.name = "   "), "请填写仓库名称"],
    ["forbidden characters", (f: EditorForm) => (f.name = "a<b|c"), t("settings.repo.nameInvalidChars", { chars: "< |" })],
    ["an unsafe name", (f: EditorForm) => (f.name = "Con.md"), t("settings.repo.nameUnsafe")],
    ["a local one without root", (f: EditorForm) => ((f.name = "n"), (f.local.rootPath = "  ")), "离线模式请先填写或选择本地目录"],
    ["a remote one without address", (f: EditorForm) => ((f.name = "n"), (f.kind = "remote"), (f.remote.baseUrl = " ")), "在线模式请先填写远程接口地址"],
    ["a fractional time-out", (f: EditorForm) => ((f.name = "n"), (f.local.rootPath = "/d"), (f.remote.timeout = "2.5")), t("settings.data.timeoutRule", { max: 9007199254740991 })],
  ])("stops at %s", (_case, patch, error) => {
    expect(withForm(patch)).toEqual({ error });
  });

  it("sends a local repository with the remote block's defaults", () => {
    const saved = withForm((f) => {
      f.name = "  笔记 ";
      f.local.rootPath = " /home/u/notes ";
      f.remote.timeout = "";
    });
    expect(saved).toEqual({
      form: {
        name: "笔记",
        kind: "local",
        local: { rootPath: "/home/u/notes", ignore: [".git", "node_modules", "target", "dist", ".cache"] },
        remote: { baseUrl: "http://127.0.0.1:8000", projectId: "default", timeoutMs: 10000, verifyTls: true, token: null },
        proxy: { enabled: false, url: null, bypassLocal: true },
      },
    });
  });

  it("sends a remote repository with no local root, the full edition's project and a kept token", () => {
    const form = editorFormFor(repository({ remote: { ...repository().remote, projectId: "elsewhere" } }));
    form.local.rootPath = "/left/over";
    form.remote.timeout = "500";
    form.remote.token = "   ";
    expect(formToSave(form, t)).toEqual({
      form: {
        name: "团队知识库",
        kind: "remote",
        local: { rootPath: null, ignore: ["node_modules"] },
        remote: { baseUrl: "https://kb.test/api", projectId: "default", timeoutMs: 500, verifyTls: false, token: null },
        proxy: { enabled: true, url: "http://127.0.0.1:7890", bypassLocal: false },
      },
    });
  });

  it("sends a new token trimmed", () => {
    const saved = withForm((f) => ((f.name = "n"), (f.kind = "remote"), (f.remote.token = " secret ")));
    expect("form" in saved && saved.form.remote?.token).toBe("secret");
  });
});
