// Whether the model settings let a knowledge ingest run, and which sentence tells the user what
// to fix when a model call could not be sent.
import type { LlmConfigView } from "../../lib/commands/ai";

const MOCK_PROVIDER = "mock";

/**
 * True when ingestion has a model to ask: the built-in mock needs nothing, the local `claude`
 * client needs the ingest model, an HTTP provider its API address as well. A provider that is no
 * preset is reached over HTTP.
 */
export function ingestModelReady({ provider, base_url, model_ingest, presets }: Pick<LlmConfigView, "provider" | "base_url" | "model_ingest" | "presets">): boolean {
  if (provider === MOCK_PROVIDER) return true;
  const transport = presets.find((preset) => preset.id === provider)?.transport ?? "http";
  return model_ingest.trim() !== "" && (transport === "cli" || base_url.trim() !== "");
}

// The back end's text for a request that never reached the model (bad address, refused
// connection, TLS, time-out); the transfer library's own words follow it.
const REQUEST_NOT_SENT = "调用模型失败：";

/** The catalogue key of the sentence for a model error the user can mend, or null for any other text. */
export function modelErrorAdvice(text: string): string | null {
  return text.includes(REQUEST_NOT_SENT) ? "ai.modelError.unreachable" : null;
}
