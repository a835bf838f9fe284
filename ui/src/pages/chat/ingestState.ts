// The ingest job as the AI page shows it: what its store holds and what its text helpers read.

export type IngestStatus = "idle" | "running" | "done" | "cancelled" | "failed";

export interface IngestState {
  jobId: string | null;
  status: IngestStatus;
  done: number;
  total: number;
  skipped: number;
  failed: number;
  current: string;
  message: string;
  promptTokens: number;
  completionTokens: number;
  estimatedCalls: number;
}

export const INITIAL_INGEST: IngestState = {
  jobId: null,
  status: "idle",
  done: 0,
  total: 0,
  skipped: 0,
  failed: 0,
  current: "",
  message: "",
  promptTokens: 0,
  completionTokens: 0,
  estimatedCalls: 0,
};
