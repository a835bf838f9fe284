// The AI page's state, shared by the page and the session panel: the chat sessions of the active
// repository with the running answer, the wiki's status, the ingest job shown and the token
// usage. Actions never reject: chat failures go to `error` (the banner), the wiki status failure
// to `wikiError`, and a failed usage read is ignored.
import { create } from "zustand";
import { errorMessage } from "../../lib/invoke";
import {
  cancelChat,
  cancelIngest,
  deleteChatSession,
  getLlmConfig,
  getLlmUsage,
  getWikiStatus,
  listChatSessions,
  newChatSession,
  readWikiPage,
  sendChat,
  startIngest as startIngestJob,
  type ChatEvent,
  type ChatMessage,
  type ChatSession,
  type Citation,
  type IngestEvent,
  type UsageTotals,
  type WikiPageView,
  type WikiStatus,
} from "../../lib/commands/ai";
import { joinRepositoryScope } from "../../stores/repositoryScope";
import { withTurnCitations, type TurnCitations } from "./chatText";
import { INITIAL_INGEST, type IngestState } from "./ingestState";
import { modelSetupGap, type ModelSetupGap, type ModelTask } from "../../lib/modelReadiness";

// What the stored settings lack before `task` can ask a model. A failed read leaves the decision
// to the back end, whose own refusal or error then shows.
async function storedSetupGap(task: ModelTask): Promise<ModelSetupGap | null> {
  try {
    return modelSetupGap(await getLlmConfig(), task);
  } catch {
    return null;
  }
}

export interface TurnUsage {
  prompt_tokens: number;
  completion_tokens: number;
  estimated: boolean;
}

interface AiData {
  sessions: ChatSession[];
  activeSessionId: string | null;
  streaming: boolean;
  streamingText: string;
  citations: Citation[];
  /** Each answer's own citations, so that an earlier answer's markers keep their sources. */
  turnCitations: TurnCitations;
  preview: WikiPageView | null;
  wiki: WikiStatus | null;
  wikiError: string | null;
  ingest: IngestState;
  /** Why the last start of ingestion was refused here before any request, or null. */
  ingestSetupGap: ModelSetupGap | null;
  /** Why the last question was not sent, the settings lacking what a model call needs, or null. */
  chatSetupGap: ModelSetupGap | null;
  usage: UsageTotals | null;
  lastChatUsage: TurnUsage | null;
  error: string | null;
  loading: boolean;
  /** A question whose turn failed, for the input to take back; the back end kept nothing of it. */
  returnedQuestion: string | null;
}

interface AiActions {
  init(): Promise<void>;
  loadUsage(): Promise<void>;
  loadSessions(): Promise<void>;
  newSession(): Promise<void>;
  selectSession(id: string): void;
  removeSession(id: string): Promise<void>;
  send(text: string): Promise<void>;
  /** The returned question, once: it is forgotten as it is taken. */
  takeReturnedQuestion(): string | null;
  cancel(): void;
  openCitation(relativePath: string): Promise<void>;
  closePreview(): void;
  dismissError(): void;
  refreshWiki(): Promise<void>;
  startIngest(): Promise<void>;
  cancelIngestJob(): Promise<void>;
}

export type AiState = AiData & AiActions;


const INITIAL_DATA: AiData = {
  sessions: [],
  activeSessionId: null,
  streaming: false,
  streamingText: "",
  citations: [],
  turnCitations: {},
  preview: null,
  wiki: null,
  wikiError: null,
  ingest: INITIAL_INGEST,
  ingestSetupGap: null,
  chatSetupGap: null,
  usage: null,
  lastChatUsage: null,
  error: null,
  loading: false,
  returnedQuestion: null,
};

/** What a switch of the shown session clears. */
const FRESH_CONVERSATION: Pick<AiData, "streamingText" | "citations" | "preview" | "error"> = {
  streamingText: "",
  citations: [],
  preview: null,
  error: null,
};

/** The running turn's question (the session's last message) and the answer received so far. */
function stoppedTurn(state: AiData, sessionId: string): ChatMessage[] {
  const question = state.sessions.find((session) => session.id === sessionId)?.messages.at(-1);
  const turn = question?.role === "user" ? [question] : [];
  return state.streamingText === "" ? turn : [...turn, { role: "assistant", content: state.streamingText }];
}

function withMessages(sessions: ChatSession[], sessionId: string, messages: ChatMessage[]): ChatSession[] {
  return sessions.map((session) => (session.id === sessionId ? { ...session, messages: [...session.messages, ...messages] } : session));
}

export const useAiStore = create<AiState>()((set, get) => {
  const afterTurn = () => {
    void get().loadSessions();
    void get().loadUsage();
  };

  /** `answerIndex`: where the turn's answer stands among its session's messages. */
  const onChatEvent = (event: ChatEvent, sessionId: string, answerIndex: number) => {
    switch (event.kind) {
      case "delta":
        set((state) => ({ streamingText: state.streamingText + event.text }));
        break;
      case "citations":
        set((state) => ({
          citations: event.items,
          turnCitations: withTurnCitations(state.turnCitations, sessionId, answerIndex, event.items),
        }));
        break;
      case "done":
        set({
          streaming: false,
          lastChatUsage: {
            prompt_tokens: event.prompt_tokens,
            completion_tokens: event.completion_tokens,
            estimated: event.estimated,
          },
        });
        afterTurn();
        break;
      case "cancelled": {
        // The back end keeps nothing of a stopped turn but its title and counts; the page keeps
        // showing the question and what came of the answer: from the moment it stops (the answer
        // shown while streaming goes with the streaming), and again once the sessions are read anew.
        const stopped = stoppedTurn(get(), event.session_id);
        const answer = stopped.filter((message) => message.role === "assistant");
        set((state) => ({ streaming: false, sessions: withMessages(state.sessions, event.session_id, answer) }));
        void get()
          .loadSessions()
          .then(() => set((state) => ({ sessions: withMessages(state.sessions, event.session_id, stopped) })));
        void get().loadUsage();
        break;
      }
      case "error":
        set({ streaming: false, error: event.message });
        afterTurn();
        break;
    }
  };

  const afterJob = () => {
    void get().refreshWiki();
    void get().loadUsage();
  };

  const onIngestEvent = (event: IngestEvent) => {
    switch (event.kind) {
      case "progress":
        set((state) => ({
          ingest: {
            ...state.ingest,
            // A job the user cancelled stays shown as cancelled until its closing event.
            status: state.ingest.status === "cancelled" && state.ingest.jobId === event.job_id ? "cancelled" : "running",
            jobId: event.job_id,
            done: event.done,
            total: event.total,
            skipped: event.skipped,
            failed: event.failed,
            current: event.current,
            promptTokens: event.prompt_tokens,
            completionTokens: event.completion_tokens,
            estimatedCalls: event.estimated_calls,
          },
        }));
        break;
      case "done":
        set((state) => ({
          ingest: {
            ...state.ingest,
            status: "done",
            jobId: event.job_id,
            done: event.done,
            skipped: event.skipped,
            failed: event.failed,
            promptTokens: event.prompt_tokens,
            completionTokens: event.completion_tokens,
            estimatedCalls: event.estimated_calls,
            current: "",
            message: "",
          },
        }));
        afterJob();
        break;
      case "error":
        set((state) => ({ ingest: { ...state.ingest, status: "failed", message: event.message, current: "" } }));
        afterJob();
        break;
    }
  };

  // Set from a press of the start button until ingest_start has answered, so that a second press
  // meanwhile starts nothing.
  let startingIngest = false;

  const startCheckedIngest = async () => {
    const gap = await storedSetupGap("ingest");
    set({ ingestSetupGap: gap });
    if (gap !== null) {
      set({ ingest: INITIAL_INGEST });
      return;
    }
    try {
      const jobId = await startIngestJob(onIngestEvent);
      // A short job may have ended before its id came back: its closing event stands.
      const { ingest } = get();
      const endedAlready = ingest.jobId === jobId && ingest.status !== "running";
      set({ ingest: endedAlready ? ingest : { ...INITIAL_INGEST, status: "running", jobId }, error: null });
    } catch (thrown) {
      const message = errorMessage(thrown);
      set({ ingest: { ...INITIAL_INGEST, status: "failed", message }, error: message });
    }
  };

  return {
    ...INITIAL_DATA,

    async init() {
      set({ loading: true });
      await Promise.all([get().loadSessions(), get().refreshWiki(), get().loadUsage()]);
      set({ loading: false });
    },

    async loadUsage() {
      try {
        set({ usage: await getLlmUsage() });
      } catch {
        // The usage line keeps what it showed; a later turn reads it again.
      }
    },

    async loadSessions() {
      try {
        const sessions = await listChatSessions();
        set((state) => ({
          sessions,
          activeSessionId: sessions.some((session) => session.id === state.activeSessionId)
            ? state.activeSessionId
            : (sessions[0]?.id ?? null),
        }));
      } catch (thrown) {
        set({ error: errorMessage(thrown) });
      }
    },

    async newSession() {
      try {
        const session = await newChatSession();
        set((state) => ({ sessions: [session, ...state.sessions], activeSessionId: session.id, ...FRESH_CONVERSATION }));
      } catch (thrown) {
        set({ error: errorMessage(thrown) });
      }
    },

    selectSession(id) {
      set({ activeSessionId: id, ...FRESH_CONVERSATION });
    },

    async removeSession(id) {
      try {
        await deleteChatSession(id);
        await get().loadSessions();
      } catch (thrown) {
        set({ error: errorMessage(thrown) });
      }
    },

    async send(text) {
      const question = text.trim();
      if (question === "" || get().streaming) return;
      let returned = false;
      const giveBack = () => {
        if (returned) return;
        returned = true;
        set({ returnedQuestion: question });
      };
      // Settings that cannot reach a model send nothing: the notice says what to set up.
      const gap = await storedSetupGap("chat");
      set({ chatSetupGap: gap });
      if (gap !== null) return giveBack();
      if (get().activeSessionId === null) await get().newSession();
      const sessionId = get().activeSessionId;
      if (sessionId === null) return giveBack();
      const answerIndex = (get().sessions.find((session) => session.id === sessionId)?.messages.length ?? 0) + 1;
      set((state) => ({
        streaming: true,
        streamingText: "",
        citations: [],
        error: null,
        sessions: withMessages(state.sessions, sessionId, [{ role: "user", content: question }]),
      }));
      try {
        await sendChat(sessionId, question, (event) => {
          if (event.kind === "error") giveBack();
          onChatEvent(event, sessionId, answerIndex);
        });
        if (get().streaming) {
          set({ streaming: false });
          void get().loadSessions();
        }
      } catch (thrown) {
        set({ streaming: false, error: errorMessage(thrown) });
        giveBack();
        void get().loadSessions();
      }
    },

    takeReturnedQuestion() {
      const question = get().returnedQuestion;
      if (question !== null) set({ returnedQuestion: null });
      return question;
    },

    cancel() {
      const sessionId = get().activeSessionId;
      if (sessionId !== null) cancelChat(sessionId).catch(() => {});
    },

    async openCitation(relativePath) {
      try {
        set({ preview: await readWikiPage(relativePath) });
      } catch (thrown) {
        set({ error: errorMessage(thrown) });
      }
    },

    closePreview() {
      set({ preview: null });
    },

    dismissError() {
      set({ error: null });
    },

    async refreshWiki() {
      try {
        set({ wiki: await getWikiStatus(), wikiError: null });
      } catch (thrown) {
        set({ wiki: null, wikiError: errorMessage(thrown) });
      }
    },

    async startIngest() {
      if (get().ingest.status === "running" || startingIngest) return;
      startingIngest = true;
      try {
        await startCheckedIngest();
      } finally {
        startingIngest = false;
      }
    },

    async cancelIngestJob() {
      const jobId = get().ingest.jobId;
      if (jobId === null) return;
      try {
        await cancelIngest(jobId);
        set((state) => ({ ingest: { ...state.ingest, status: "cancelled", current: "" } }));
        void get().refreshWiki();
      } catch (thrown) {
        set({ error: errorMessage(thrown) });
      }
    },
  };
});

// Sessions, the wiki and the job shown belong to the repository: a switch starts the page afresh.
joinRepositoryScope({ reset: () => useAiStore.setState(INITIAL_DATA) });
