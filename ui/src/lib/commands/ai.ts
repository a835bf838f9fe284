// The AI commands: LLM settings and connection test, token usage, chat sessions and answers,
// knowledge ingest and the wiki. The back end answers JSON of these shapes; each wrapper is the
// one place that names its command and argument keys.
import { openShellChannel } from "../../shell/bridge";
import { invokeCommand } from "../invoke";

// ---- LLM settings ----

export type ApiMode = "chat_completions" | "anthropic_messages";

export interface ProviderPreset {
  id: string;
  label: string;
  hint: string;
  base_url: string;
  default_model: string;
  suggested_models: string[];
  context_size: number;
  api_mode: ApiMode;
  needs_api_key: boolean;
  transport: "http" | "cli";
  api_mode_editable: boolean;
}

/** The stored settings as the back end shows them: never the key itself, only its hint. */
export interface LlmConfigView {
  provider: string;
  base_url: string;
  model_chat: string;
  model_ingest: string;
  api_mode: ApiMode;
  context_size: number;
  temperature: number | null;
  max_tokens: number;
  timeout_ms: number;
  has_api_key: boolean;
  api_key_hint: string | null;
  provider_keys: string[];
  presets: ProviderPreset[];
}

/** What the settings page sends; the back end clamps the numbers and trims the texts. */
export interface LlmConfigInput {
  provider: string;
  base_url: string;
  api_key: string;
  model_chat: string;
  model_ingest: string;
  api_mode: string;
  context_size: number;
  temperature: number;
  max_tokens: number;
  timeout_ms: number;
  clear_api_key: boolean;
}

export interface ConnectionTestResult {
  ok: boolean;
  message: string;
}

export const getLlmConfig = () => invokeCommand<LlmConfigView>("llm_get_config");
export const setLlmConfig = (input: LlmConfigInput) => invokeCommand<LlmConfigView>("llm_set_config", { input });
export const testLlmConnection = () => invokeCommand<ConnectionTestResult>("llm_test_connection");

// ---- Token usage ----

export interface TaskUsage {
  prompt_tokens: number;
  completion_tokens: number;
  calls: number;
  estimated_calls: number;
}

export interface UsageTotals extends TaskUsage {
  by_task: Partial<Record<"chat" | "ingest", TaskUsage>>;
  updated_at: string;
}

export const getLlmUsage = () => invokeCommand<UsageTotals>("llm_get_usage");

// ---- Chat ----

export interface ChatMessage {
  role: string;
  content: string;
}

export interface ChatSession {
  id: string;
  repo_id: string;
  title: string;
  created_at: string;
  updated_at: string;
  messages: ChatMessage[];
  prompt_tokens: number;
  completion_tokens: number;
  estimated_calls: number;
}

export interface Citation {
  n: number;
  title: string;
  relative_path: string;
  excerpt: string;
}

/** One message of a chat answer's channel, in the order the back end sends them. */
export type ChatEvent =
  | { kind: "delta"; text: string }
  | { kind: "citations"; items: Citation[] }
  | { kind: "done"; session_id: string; prompt_tokens: number; completion_tokens: number; estimated: boolean }
  | { kind: "error"; message: string }
  | { kind: "cancelled"; session_id: string };

export const newChatSession = () => invokeCommand<ChatSession>("chat_new_session", { title: null });
export const listChatSessions = () => invokeCommand<ChatSession[]>("chat_list_sessions");
export const deleteChatSession = (sessionId: string) => invokeCommand<null>("chat_delete_session", { session_id: sessionId });
export const cancelChat = (sessionId: string) => invokeCommand<boolean>("chat_cancel", { session_id: sessionId });

/** Asks one question; the answer streams to `onEvent` and the call ends with the turn. */
export function sendChat(sessionId: string, text: string, onEvent: (event: ChatEvent) => void): Promise<null> {
  const channel = openShellChannel((message) => onEvent(message as ChatEvent));
  return invokeCommand<null>("chat_send", { session_id: sessionId, text, channel });
}

// ---- Knowledge ingest and the wiki ----

export type IngestEvent =
  | {
      kind: "progress";
      job_id: string;
      done: number;
      total: number;
      skipped: number;
      failed: number;
      current: string;
      prompt_tokens: number;
      completion_tokens: number;
      estimated_calls: number;
    }
  | {
      kind: "done";
      job_id: string;
      done: number;
      skipped: number;
      failed: number;
      prompt_tokens: number;
      completion_tokens: number;
      estimated_calls: number;
    }
  | { kind: "error"; job_id: string; message: string };

export interface WikiStatus {
  root: string;
  pages: number;
  index_exists: boolean;
  sources: number;
  is_local: boolean;
}

export interface WikiPageView {
  relative_path: string;
  title: string;
  body: string;
}

/** Starts an ingest job; resolves to its id while the job reports to `onEvent`. */
export function startIngest(onEvent: (event: IngestEvent) => void): Promise<string> {
  const channel = openShellChannel((message) => onEvent(message as IngestEvent));
  return invokeCommand<string>("ingest_start", { channel });
}

export const cancelIngest = (jobId: string) => invokeCommand<boolean>("ingest_cancel", { job_id: jobId });
export const getWikiStatus = () => invokeCommand<WikiStatus>("knowledge_wiki_status");
export const readWikiPage = (relativePath: string) => invokeCommand<WikiPageView>("knowledge_read_page", { relative_path: relativePath });
