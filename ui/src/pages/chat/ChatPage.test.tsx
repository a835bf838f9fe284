import { afterEach, beforeEach, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { FakeChannel, installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { I18nProvider } from "../../i18n/I18nProvider";
import { useLocaleStore } from "../../i18n/localeStore";
import type { ChatSession } from "../../lib/commands/ai";
import { useAiStore } from "./aiStore";
import ChatPage from "./ChatPage";
import ChatSessionPanel from "./ChatSessionPanel";

const ANSWER = "潮汐由**月球**引起[2]，见[7]。\n\n`[1]` 不是引用。";
const CITATIONS = [1, 2, 3].map((n) => ({ n, title: `页面 ${n}`, relative_path: `wiki/concepts/p${n}.md`, excerpt: "" }));

let shell: FakeShell;
let stored: ChatSession[];

beforeEach(() => {
  useLocaleStore.setState({ locale: "zh-CN" });
  useAiStore.setState(useAiStore.getInitialState(), true);
  stored = [];
  shell = installFakeShell({
    chat_list_sessions: () => stored,
    chat_new_session: () => {
      const session = { id: "s1", repo_id: "r", title: "新对话", created_at: "c", updated_at: "u", messages: [], prompt_tokens: 0, completion_tokens: 0, estimated_calls: 0 };
      stored = [session];
      return session;
    },
    llm_get_usage: () => ({ prompt_tokens: 0, completion_tokens: 0, calls: 0, estimated_calls: 0, by_task: {}, updated_at: "" }),
    knowledge_wiki_status: () => ({ root: "/kb", pages: 3, index_exists: true, sources: 2, is_local: true }),
    knowledge_read_page: ({ relative_path }) => ({ relative_path, title: "第二页", body: "<b>原文</b>\n第二行" }),
    chat_send: ({ channel, text }) => {
      const post = (message: unknown) => (channel as FakeChannel).post(message);
      post({ kind: "delta", text: ANSWER });
      post({ kind: "citations", items: CITATIONS });
      stored = [{ ...stored[0], title: text as string, messages: [{ role: "user", content: text as string }, { role: "assistant", content: ANSWER }], prompt_tokens: 40, completion_tokens: 2 }];
      post({ kind: "done", session_id: "s1", prompt_tokens: 40, completion_tokens: 2, estimated: true });
      return null;
    },
  });
});

afterEach(() => {
  cleanup();
  shell.remove();
});

it("asks with Enter, renders the answer with known markers as buttons, and opens a cited page as text", async () => {
  render(
    <I18nProvider>
      <ChatSessionPanel />
      <ChatPage />
    </I18nProvider>,
  );
  expect(await screen.findByText("wiki 页面 3 个 · raw/sources 资料 2 个 · wiki/index.md 已生成")).toBeTruthy();
  const field = screen.getByPlaceholderText("输入问题，Enter 发送，Shift+Enter 换行") as HTMLTextAreaElement;
  fireEvent.change(field, { target: { value: "潮汐是什么" } });
  fireEvent.keyDown(field, { key: "Enter", shiftKey: true });
  expect(shell.calls.some((call) => call.name === "chat_send")).toBe(false);
  fireEvent.keyDown(field, { key: "Enter" });

  const answer = await waitFor(() => {
    const article = document.querySelector('article[data-role="assistant"]');
    if (!article) throw new Error("no answer yet");
    return article as HTMLElement;
  });
  expect(field.value).toBe("");
  expect(answer.querySelector("strong")?.textContent).toBe("月球");
  expect([...answer.querySelectorAll(".markdown-body button")].map((button) => button.textContent)).toEqual(["[2]"]);
  expect([...answer.querySelectorAll("section[aria-label=引用来源] button")].map((button) => button.textContent)).toEqual(["[1] 页面 1", "[2] 页面 2", "[3] 页面 3"]);
  expect(answer.textContent).toContain("见[7]");
  expect(within(screen.getByTestId("chat-sessions")).getByRole("button", { name: "潮汐是什么" })).toBeTruthy();
  expect(screen.queryByTestId("usage")).toBeNull();
  fireEvent.click(screen.getByRole("button", { name: /知识库状态/ }));
  expect(screen.getByTestId("usage").textContent).toContain("本会话 42 · 本轮 42 · 本轮为估算");

  fireEvent.click(within(answer).getByRole("button", { name: "[2]" }));
  const preview = await screen.findByTestId("wiki-preview");
  expect(shell.calls.find((call) => call.name === "knowledge_read_page")?.args).toEqual({ relative_path: "wiki/concepts/p2.md" });
  expect(preview.textContent).toContain("<b>原文</b>");
  expect(preview.querySelector("b")).toBeNull();
});

it("gives a question whose sending failed back to the input", async () => {
  shell.handle("chat_send", () => Promise.reject("网络请求失败：连接被拒绝"));
  render(
    <I18nProvider>
      <ChatPage />
    </I18nProvider>,
  );
  const field = screen.getByPlaceholderText("输入问题，Enter 发送，Shift+Enter 换行") as HTMLTextAreaElement;
  fireEvent.change(field, { target: { value: "潮汐是什么" } });
  fireEvent.keyDown(field, { key: "Enter" });
  expect(await screen.findByText("网络请求失败：连接被拒绝")).toBeTruthy();
  await waitFor(() => expect(field.value).toBe("潮汐是什么"));
  expect(useAiStore.getState().returnedQuestion).toBeNull();
});

it("links every answer's markers to its own turn's sources, also after a later turn", async () => {
  const turns = [
    { question: "潮汐", answer: "潮汐[1]", cited: { n: 1, title: "潮汐页", relative_path: "wiki/concepts/tide.md", excerpt: "" } },
    { question: "月相", answer: "月相[1]", cited: { n: 1, title: "月相页", relative_path: "wiki/concepts/moon.md", excerpt: "" } },
  ];
  let turn = 0;
  shell.handle("chat_send", ({ channel }) => {
    const { answer, cited } = turns[turn];
    const post = (message: unknown) => (channel as FakeChannel).post(message);
    post({ kind: "delta", text: answer });
    post({ kind: "citations", items: [cited] });
    const asked = turns.slice(0, ++turn).flatMap((each) => [{ role: "user", content: each.question }, { role: "assistant", content: each.answer }]);
    stored = [{ ...stored[0], messages: asked }];
    post({ kind: "done", session_id: "s1", prompt_tokens: 1, completion_tokens: 1, estimated: false });
    return null;
  });
  render(
    <I18nProvider>
      <ChatPage />
    </I18nProvider>,
  );
  const field = screen.getByPlaceholderText("输入问题，Enter 发送，Shift+Enter 换行") as HTMLTextAreaElement;
  for (const { question } of turns) {
    fireEvent.change(field, { target: { value: question } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(useAiStore.getState().streaming).toBe(false));
  }

  const answers = await waitFor(() => {
    const shown = [...document.querySelectorAll<HTMLElement>('article[data-role="assistant"]')];
    expect(shown).toHaveLength(2);
    return shown;
  });
  for (const [index, answer] of answers.entries()) {
    fireEvent.click(within(answer).getByRole("button", { name: "[1]" }));
    await waitFor(() => expect(shell.calls.filter((call) => call.name === "knowledge_read_page").at(-1)?.args).toEqual({ relative_path: turns[index].cited.relative_path }));
    expect(within(answer).getByText(turns[index].cited.relative_path)).toBeTruthy();
  }
});
