// Whether the model settings let a chat turn, an ingest job or the connection test ask a model,
// and which sentence tells the user what to fix when a model call could not be sent. The chat
// page, the ingest panel and the settings page all decide with `modelSetupGap`, before any request.
import type { LlmConfigView } from "./commands/ai";

const MOCK_PROVIDER = "mock";

/** What a model is asked for: the chat turn (the connection test asks as chat) or ingestion. */
export type ModelTask = "chat" | "ingest";

/**
 * What keeps the settings from reaching a model: "incomplete" when the model (or, over HTTP, the
 * API address) is blank, "address" when the API address is no http(s) address.
 */
export type ModelSetupGap = "incomplete" | "address";

export type ModelSettings = Pick<LlmConfigView, "provider" | "base_url" | "model_chat" | "model_ingest" | "presets">;

function usableAddress(text: string): boolean {
  try {
    const { protocol, hostname } = new URL(text.trim());
    return (protocol === "http:" || protocol === "https:") && hostname !== "";
  } catch {
    return false;
  }
}

/**
 * The gap to mend before `task` can ask a model, or null when there is none: the built-in mock
 * needs nothing, the local `claude` client needs the task's model, an HTTP provider its API
 * address as well. A provider that is no preset is reached over HTTP.
 */
export function modelSetupGap(settings: ModelSettings, task: ModelTask): ModelSetupGap | null {
  if (settings.provider === MOCK_PROVIDER) return null;
  const model = task === "chat" ? settings.model_chat : settings.model_ingest;
  const transport = settings.presets.find((preset) => preset.id === settings.provider)?.transport ?? "http";
  if (transport === "cli") return model.trim() === "" ? "incomplete" : null;
  if (model.trim() === "" || settings.base_url.trim() === "") return "incomplete";
  return usableAddress(settings.base_url) ? null : "address";
}

/**
 * The connection test asks the HTTP service as a chat turn; the `claude` client and the mock are
 * only probed, and need no model.
 */
export function connectionTestGap(settings: ModelSettings): ModelSetupGap | null {
  const transport = settings.presets.find((preset) => preset.id === settings.provider)?.transport ?? "http";
  return transport === "cli" ? null : modelSetupGap(settings, "chat");
}

// The back end's text for a request that never reached the model (bad address, refused
// connection, TLS, time-out); the transfer library's own words follow it.
const REQUEST_NOT_SENT = "调用模型失败：";

/** The catalogue key of the sentence for a model error the user can mend, or null for any other text. */
export function modelErrorAdvice(text: string): string | null {
  return text.includes(REQUEST_NOT_SENT) ? "ai.modelError.unreachable" : null;
}
