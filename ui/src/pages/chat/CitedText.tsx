// An assistant message: its Markdown rendered as an answer (sanitised, loading nothing), with every
// "[n]" that numbers one of its own turn's citations turned into a button that opens the cited page.
// Its links open notes and web pages (answerLinks.ts); the webview itself never follows them.
import { useLayoutEffect, useMemo, useRef, type MouseEvent } from "react";
import type { Citation } from "../../lib/commands/ai";
import { activateLink, openWikiTarget } from "../../links/documentLinks";
import { renderAnswerHtml } from "../../markdown";
import { answerLinkAt } from "./answerLinks";
import { splitCitationMarkers } from "./chatText";
import "../../markdown/markdown.css";

interface CitedTextProps {
  text: string;
  citations: readonly Citation[];
  onOpen(relativePath: string): void;
}

const MARKER_CLASS =
  "mx-0.5 rounded bg-accent/15 px-1 text-xs font-semibold text-accent-strong align-super hover:bg-accent/30";

// Text inside code stays as written.
const SKIPPED_PARENTS = new Set(["CODE", "PRE", "BUTTON"]);

function textNodesOf(root: HTMLElement): Text[] {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!SKIPPED_PARENTS.has(node.parentElement?.tagName ?? "")) nodes.push(node as Text);
  }
  return nodes;
}

function markCitations(root: HTMLElement, citations: readonly Citation[], onOpen: (relativePath: string) => void) {
  for (const node of textNodesOf(root)) {
    const parts = splitCitationMarkers(node.data, citations);
    if (!parts.some((part) => part.kind === "citation")) continue;
    const fragment = document.createDocumentFragment();
    for (const part of parts) {
      if (part.kind === "text") {
        fragment.append(part.text);
        continue;
      }
      const button = document.createElement("button");
      button.type = "button";
      button.className = MARKER_CLASS;
      button.textContent = part.text;
      button.title = part.citation.title;
      button.dataset.citation = String(part.citation.n);
      button.addEventListener("click", () => onOpen(part.citation.relative_path));
      fragment.append(button);
    }
    node.replaceWith(fragment);
  }
}

export function CitedText({ text, citations, onOpen }: CitedTextProps) {
  const html = useMemo(() => renderAnswerHtml(text), [text]);
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const onOpenRef = useRef(onOpen);
  onOpenRef.current = onOpen;

  useLayoutEffect(() => {
    const body = bodyRef.current;
    if (!body) return;
    body.innerHTML = html;
    markCitations(body, citations, (path) => onOpenRef.current(path));
  }, [html, citations]);

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = event.target instanceof Element ? answerLinkAt(event.target) : null;
    if (!link) return;
    event.preventDefault();
    if (link.kind === "wiki") void openWikiTarget(link.target);
    else if (link.kind !== "none") void activateLink(link.href);
  };

  return <div ref={bodyRef} className="markdown-body markdown-answer text-sm" onClick={onClick} />;
}
