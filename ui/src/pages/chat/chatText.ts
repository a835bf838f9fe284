// Pure pieces of the AI page: citation markers in an answer and the turn they belong to, the
// ingest job's figures, the token counts it shows, and the input a failed question returns to.
import type { Citation } from "../../lib/commands/ai";
import type { IngestState } from "./ingestState";

export type CitedPart = { kind: "text"; text: string } | { kind: "citation"; text: string; citation: Citation };

const MARKER = /\[(\d+)\]/g;

/**
 * Splits `text` at every "[n]" whose n numbers one of `citations`; other markers stay text.
 * Adjacent text is kept in one part.
 */
export function splitCitationMarkers(text: string, citations: readonly Citation[]): CitedPart[] {
  const byNumber = new Map(citations.map((citation) => [String(citation.n), citation]));
  const parts: CitedPart[] = [];
  let textStart = 0;
  for (const match of text.matchAll(MARKER)) {
    const citation = byNumber.get(match[1]);
    if (!citation) continue;
    if (match.index > textStart) parts.push({ kind: "text", text: text.slice(textStart, match.index) });
    parts.push({ kind: "citation", text: match[0], citation });
    textStart = match.index + match[0].length;
  }
  if (textStart < text.length) parts.push({ kind: "text", text: text.slice(textStart) });
  return parts;
}

/**
 * The citations of every answer whose turn ran on this page, by session id and the answer's place
 * among the session's messages: an answer's markers open its own turn's sources, never a later
 * turn's. Answers of earlier runs of the page have none.
 */
export type TurnCitations = Readonly<Record<string, Readonly<Record<number, readonly Citation[]>>>>;

const NO_CITATIONS: readonly Citation[] = [];

export function withTurnCitations(map: TurnCitations, sessionId: string, answerIndex: number, citations: readonly Citation[]): TurnCitations {
  return { ...map, [sessionId]: { ...map[sessionId], [answerIndex]: citations } };
}

export function citationsOfAnswer(map: TurnCitations, sessionId: string | null, answerIndex: number): readonly Citation[] {
  return (sessionId === null ? undefined : map[sessionId]?.[answerIndex]) ?? NO_CITATIONS;
}

export interface IngestFigures {
  handled: number;
  pending: number;
  /** Width of the progress bar in whole per cent, 0 to 100. */
  percent: number;
}

export function ingestFigures({ done, skipped, failed, total }: Pick<IngestState, "done" | "skipped" | "failed" | "total">): IngestFigures {
  const handled = done + skipped + failed;
  const percent = total === 0 ? 0 : Math.min(100, Math.floor((handled / total) * 100 + 0.5));
  return { handled, pending: Math.max(0, total - handled), percent };
}

export const tokenTotal = (usage: { prompt_tokens: number; completion_tokens: number } | null | undefined) =>
  usage ? usage.prompt_tokens + usage.completion_tokens : 0;

/**
 * The input after a failed question comes back: the question alone over a blank input, else the
 * question above what has been typed since, so neither is lost.
 */
export function draftWithReturnedQuestion(draft: string, question: string): string {
  return draft.trim() === "" ? question : `${question}\n${draft}`;
}
