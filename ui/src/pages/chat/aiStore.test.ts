import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeChannel, installFakeShell, type FakeShell } from "../../testing/fakeShell";
import type { ChatEvent, ChatSession, IngestEvent } from "../../lib/commands/ai";
import { useAiStore } from "./aiStore";
import { INITIAL_INGEST } from "./ingestState";

const session = (id: string, messages: ChatSession["messages"] = [], title = "新对话"): ChatSession => ({
  id,
  repo_id: "r",
  title,
  created_at: "c",
  updated_at: "u",
  messages,
  prompt_tokens: 0,
  completion_tokens: 0,
  estimated_calls: 0,
});

const USAGE = { prompt_tokens: 10, completion_tokens: 5, calls: 1, estimated_calls: 0, by_task: {}, updated_at: "t" };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

let shell: FakeShell;
let stored: ChatSession[];

beforeEach(() => {
  stored = [];
  useAiStore.setState(useAiStore.getInitialState(), true);
  shell = installFakeShell({
    chat_list_sessions: () => stored,
    chat_new_session: () => {
      const created = session(`s${stored.length + 1}`);
      stored = [created, ...stored];
      return created;
    },
    chat_delete_session: ({ session_id }) => {
      stored = stored.filter((entry) => entry.id !== session_id);
      return null;
    },
    llm_get_usage: () => USAGE,
    knowledge_wiki_status: () => ({ root: "/kb", pages: 1, index_exists: true, sources: 1, is_local: true }),
  });
});

afterEach(() => shell.remove());

/** A chat turn that posts `events` and then stores what the back end would. */
function answerWith(events: ChatEvent[], after: () => void = () => {}) {
  shell.handle("chat_send", (args) => {
    for (const event of events) (args.channel as FakeChannel).post(event);
    after();
    return null;
  });
}

describe("a chat turn", () => {
  it("makes a session when there is none, streams the answer and reloads what the back end stored", async () => {
    const seen: string[] = [];
    shell.handle("chat_send", (args) => {
      const channel = args.channel as FakeChannel;
      channel.post({ kind: "delta", text: "潮汐" });
      channel.post({ kind: "delta", text: "由月球引起[1]。" });
      seen.push(useAiStore.getState().streamingText);
      // The question shows before the back end has stored it.
      seen.push(useAiStore.getState().sessions[0].messages.map((m) => m.content).join("|"));
      channel.post({ kind: "citations", items: [{ n: 1, title: "潮汐", relative_path: "wiki/concepts/tide.md", excerpt: "" }] });
      stored = [session("s1", [{ role: "user", content: "潮汐?" }, { role: "assistant", content: "潮汐由月球引起[1]。" }], "潮汐?")];
      channel.post({ kind: "done", session_id: "s1", prompt_tokens: 7, completion_tokens: 3, estimated: true });
      return null;
    });

    await useAiStore.getState().send("  潮汐?  ");
    await settle();

    expect(seen).toEqual(["潮汐由月球引起[1]。", "潮汐?"]);
    expect(shell.calls.find((call) => call.name === "chat_send")?.args).toMatchObject({ session_id: "s1", text: "潮汐?" });
    const state = useAiStore.getState();
    expect(state).toMatchObject({ streaming: false, activeSessionId: "s1", lastChatUsage: { prompt_tokens: 7, completion_tokens: 3, estimated: true }, usage: USAGE });
    expect(state.citations.map((c) => c.n)).toEqual([1]);
    expect(state.sessions[0]).toMatchObject({ title: "潮汐?", messages: [{ role: "user" }, { role: "assistant" }] });
  });

  it.each([
    ["an error event", () => answerWith([{ kind: "delta", text: "半" }, { kind: "error", message: "内部错误：模型超时" }]), "内部错误：模型超时"],
    ["a refused call", () => shell.handle("chat_send", () => Promise.reject("参数不合法：远程仓库不支持知识库")), "参数不合法：远程仓库不支持知识库"],
    [
      "an error event and then a refused call",
      () =>
        shell.handle("chat_send", (args) => {
          (args.channel as FakeChannel).post({ kind: "error", message: "网络请求失败：连接被拒绝" });
          return Promise.reject("网络请求失败：连接被拒绝");
        }),
      "网络请求失败：连接被拒绝",
    ],
  ])("after %s shows the text in the banner, drops the unstored question and returns it once for the input", async (_name, arrange, message) => {
    stored = [session("s1")];
    await useAiStore.getState().loadSessions();
    arrange();
    await useAiStore.getState().send("  问题 ");
    await settle();
    expect(useAiStore.getState()).toMatchObject({ streaming: false, error: message });
    expect(useAiStore.getState().sessions[0].messages).toEqual([]);
    expect(useAiStore.getState().takeReturnedQuestion()).toBe("问题");
    expect(useAiStore.getState().takeReturnedQuestion()).toBeNull();
  });

  it.each([
    ["incomplete settings", { base_url: "", model_chat: "" }, "incomplete"],
    ["an address that is no web address", { base_url: "localhost:8080", model_chat: "m" }, "address"],
  ] as const)("sends nothing with %s: the notice shows and the question comes back", async (_case, settings, gap) => {
    shell.handle("llm_get_config", () => ({ provider: "custom", model_ingest: "", ...settings, presets: [] }));
    await useAiStore.getState().send("问题");
    expect(shell.calls.map((call) => call.name)).toEqual(["llm_get_config"]);
    expect(useAiStore.getState()).toMatchObject({ chatSetupGap: gap, streaming: false, error: null, returnedQuestion: "问题" });
    // Once the settings reach a model the notice goes with the next question.
    shell.handle("llm_get_config", () => ({ provider: "mock", base_url: "", model_chat: "", model_ingest: "", presets: [] }));
    answerWith([{ kind: "done", session_id: "s1", prompt_tokens: 1, completion_tokens: 1, estimated: false }]);
    await useAiStore.getState().send("问题");
    expect(useAiStore.getState().chatSetupGap).toBeNull();
    expect(shell.calls.some((call) => call.name === "chat_send")).toBe(true);
  });

  it("returns the question when no session could be made for it", async () => {
    shell.handle("chat_new_session", () => Promise.reject("内部错误：磁盘已满"));
    await useAiStore.getState().send("问题");
    expect(useAiStore.getState()).toMatchObject({ error: "内部错误：磁盘已满", returnedQuestion: "问题" });
    expect(shell.calls.some((call) => call.name === "chat_send")).toBe(false);
  });

  it("a stopped turn keeps the question and what came of the answer on screen", async () => {
    stored = [session("s1")];
    await useAiStore.getState().loadSessions();
    // What the back end stores of a stopped turn: its title and counts, not its messages.
    answerWith([{ kind: "delta", text: "第一段。" }, { kind: "delta", text: "第二段。" }, { kind: "cancelled", session_id: "s1" }]);
    let listed = (_sessions: ChatSession[]) => {};
    shell.handle("chat_list_sessions", () => new Promise<ChatSession[]>((resolve) => (listed = resolve)));
    await useAiStore.getState().send("长问题");
    const turn = [
      { role: "user", content: "长问题" },
      { role: "assistant", content: "第一段。第二段。" },
    ];
    // Shown from the moment it stops, while the sessions are still being read anew.
    expect(useAiStore.getState().sessions[0].messages).toEqual(turn);
    listed([{ ...session("s1", [], "长问题"), prompt_tokens: 9 }]);
    await settle();
    expect(useAiStore.getState().streaming).toBe(false);
    expect(useAiStore.getState().sessions[0]).toMatchObject({ title: "长问题", prompt_tokens: 9 });
    expect(useAiStore.getState().sessions[0].messages).toEqual(turn);
    expect(useAiStore.getState().usage).toEqual(USAGE);
    expect(useAiStore.getState().returnedQuestion).toBeNull();
  });

  it("refuses blank questions and a second question while one streams", async () => {
    stored = [session("s1")];
    await useAiStore.getState().loadSessions();
    await useAiStore.getState().send("   ");
    useAiStore.setState({ streaming: true });
    await useAiStore.getState().send("再问");
    expect(shell.calls.some((call) => call.name === "chat_send" || call.name === "chat_new_session")).toBe(false);
  });

  it("ends the turn when the call returns without a closing event", async () => {
    stored = [session("s1")];
    await useAiStore.getState().loadSessions();
    answerWith([{ kind: "delta", text: "…" }]);
    await useAiStore.getState().send("问题");
    expect(useAiStore.getState().streaming).toBe(false);
  });
});

describe("sessions", () => {
  it("deleting the active session makes the first remaining one active", async () => {
    stored = [session("s3"), session("s2"), session("s1")];
    await useAiStore.getState().loadSessions();
    useAiStore.getState().selectSession("s2");
    await useAiStore.getState().removeSession("s2");
    expect(useAiStore.getState().activeSessionId).toBe("s3");
    await useAiStore.getState().removeSession("s3");
    await useAiStore.getState().removeSession("s1");
    expect(useAiStore.getState()).toMatchObject({ sessions: [], activeSessionId: null });
  });

  it("switching sessions forgets the latest turn's citations", async () => {
    stored = [session("s2"), session("s1")];
    await useAiStore.getState().loadSessions();
    useAiStore.setState({ citations: [{ n: 1, title: "t", relative_path: "wiki/t.md", excerpt: "" }], error: "旧错误" });
    useAiStore.getState().selectSession("s1");
    expect(useAiStore.getState()).toMatchObject({ activeSessionId: "s1", citations: [], error: null });
  });
});

describe("an ingest job", () => {
  const progress = (done: number, total: number): IngestEvent => ({
    kind: "progress", job_id: "ingest-1", done, total, skipped: 0, failed: 0, current: "raw/sources/a.md",
    prompt_tokens: 4, completion_tokens: 2, estimated_calls: 1,
  });
  const done = (count: number): IngestEvent => ({
    kind: "done", job_id: "ingest-1", done: count, skipped: 0, failed: 0, prompt_tokens: 8, completion_tokens: 4, estimated_calls: 2,
  });

  it("follows its progress, shows cancelled until the closing event, then done", async () => {
    let channel: FakeChannel | null = null;
    shell.handle("ingest_start", (args) => {
      channel = args.channel as FakeChannel;
      return "ingest-1";
    });
    shell.handle("ingest_cancel", () => true);
    await useAiStore.getState().startIngest();
    expect(useAiStore.getState().ingest).toEqual({ ...INITIAL_INGEST, status: "running", jobId: "ingest-1" });

    channel!.post(progress(1, 3));
    expect(useAiStore.getState().ingest).toMatchObject({ status: "running", done: 1, total: 3, current: "raw/sources/a.md", estimatedCalls: 1 });

    await useAiStore.getState().cancelIngestJob();
    expect(useAiStore.getState().ingest).toMatchObject({ status: "cancelled", current: "" });
    expect(shell.calls.find((call) => call.name === "ingest_cancel")?.args).toEqual({ job_id: "ingest-1" });

    channel!.post(progress(1, 3));
    expect(useAiStore.getState().ingest.status).toBe("cancelled");
    channel!.post(done(1));
    await settle();
    expect(useAiStore.getState().ingest).toMatchObject({ status: "done", done: 1, total: 3, promptTokens: 8 });
    expect(useAiStore.getState().wiki?.pages).toBe(1);
  });

  it("keeps the outcome of a job that ended before its id came back", async () => {
    shell.handle("ingest_start", (args) => {
      (args.channel as FakeChannel).post(progress(0, 0));
      (args.channel as FakeChannel).post(done(0));
      return "ingest-1";
    });
    await useAiStore.getState().startIngest();
    expect(useAiStore.getState().ingest.status).toBe("done");
  });

  it.each([
    ["incomplete settings", { provider: "custom", base_url: "", model_ingest: "m" }, "incomplete"],
    ["an address that is no web address", { provider: "custom", base_url: "localhost", model_ingest: "m" }, "address"],
    ["settings that reach a model", { provider: "custom", base_url: "http://localhost:1", model_ingest: "m" }, null],
  ] as const)("starts only with a model set up: %s", async (_case, settings, gap) => {
    shell.handle("llm_get_config", () => ({ model_chat: "", ...settings, presets: [] }));
    shell.handle("ingest_start", () => "ingest-1");
    useAiStore.setState({ ingestSetupGap: gap === null ? "incomplete" : null });
    await useAiStore.getState().startIngest();
    expect(shell.calls.some((call) => call.name === "ingest_start")).toBe(gap === null);
    expect(useAiStore.getState()).toMatchObject({ ingestSetupGap: gap, ingest: { status: gap === null ? "running" : "idle" } });
  });

  it("leaves the decision to the back end when the settings cannot be read", async () => {
    shell.handle("llm_get_config", () => Promise.reject("内部错误：读取配置失败"));
    shell.handle("ingest_start", () => "ingest-1");
    await useAiStore.getState().startIngest();
    expect(useAiStore.getState().ingest.status).toBe("running");
  });

  it("a second press while the start is under way starts nothing more", async () => {
    shell.handle("ingest_start", () => "ingest-1");
    await Promise.all([useAiStore.getState().startIngest(), useAiStore.getState().startIngest()]);
    expect(shell.calls.filter((call) => call.name === "ingest_start")).toHaveLength(1);
  });

  it("a refused start shows the reason in the banner and on the job", async () => {
    shell.handle("ingest_start", () => Promise.reject("参数不合法：已有摄入作业正在运行，请先取消或等待完成"));
    await useAiStore.getState().startIngest();
    expect(useAiStore.getState()).toMatchObject({
      error: "参数不合法：已有摄入作业正在运行，请先取消或等待完成",
      ingest: { status: "failed", message: "参数不合法：已有摄入作业正在运行，请先取消或等待完成" },
    });
  });
});

it("a wiki status failure is shown apart from the banner, and a usage failure leaves the usage", async () => {
  useAiStore.setState({ usage: USAGE });
  shell.handle("knowledge_wiki_status", () => Promise.reject("参数不合法：尚未选择仓库"));
  shell.handle("llm_get_usage", () => Promise.reject("内部错误：获取配置目录失败"));
  await useAiStore.getState().init();
  expect(useAiStore.getState()).toMatchObject({ wiki: null, wikiError: "参数不合法：尚未选择仓库", usage: USAGE, error: null, loading: false });
});
