// The route "/chat": the knowledge base's status and token usage, the ingest job, and the chat
// with the wiki (conversation, streamed answers, each with its own citations, and the cited
// page's preview). The conversation takes the height the one-row head and the input leave.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { PageShell } from "../../components/PageShell";
import { BUTTON_CLASS, ErrorBanner, ICON_BUTTON_CLASS, INPUT_CLASS, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { Icon } from "../../components/Icon";
import type { ChatMessage, Citation } from "../../lib/commands/ai";
import { useAiStore } from "./aiStore";
import { citationsOfAnswer, draftWithReturnedQuestion } from "./chatText";
import { CitedText } from "./CitedText";
import { KnowledgeBar } from "./KnowledgeBar";
import { ModelErrorText, ModelSetupNotice } from "../../components/ModelNotices";

const NO_MESSAGES: ChatMessage[] = [];

/** An answer's sources, under the answer they belong to. */
function AnswerSources({ citations, onOpen }: { citations: readonly Citation[]; onOpen(relativePath: string): void }) {
  const t = useTranslate();
  if (citations.length === 0) return null;
  return (
    <section aria-label={t("ai.chat.citations")} className="mt-1 border-l-2 border-hairline pl-3 text-xs">
      <h3 className="font-semibold text-ink-muted">{t("ai.chat.citations")}</h3>
      <ul className="flex flex-col">
        {citations.map((citation) => (
          <li key={citation.n} className="flex min-w-0 items-baseline gap-2">
            <button type="button" className="shrink-0 text-accent-strong hover:underline" onClick={() => onOpen(citation.relative_path)}>
              {`[${citation.n}] ${citation.title}`}
            </button>
            <span className="truncate text-ink-muted">{citation.relative_path}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Conversation() {
  const t = useTranslate();
  const messages = useAiStore((state) => state.sessions.find((entry) => entry.id === state.activeSessionId)?.messages ?? NO_MESSAGES);
  const streaming = useAiStore((state) => state.streaming);
  const streamingText = useAiStore((state) => state.streamingText);
  const sessionId = useAiStore((state) => state.activeSessionId);
  const turnCitations = useAiStore((state) => state.turnCitations);
  const openCitation = useAiStore((state) => state.openCitation);
  const open = (relativePath: string) => void openCitation(relativePath);
  const endRef = useRef<HTMLDivElement | null>(null);
  const shown = streaming && streamingText !== "" ? [...messages, { role: "assistant", content: streamingText }] : messages;

  useEffect(() => {
    endRef.current?.scrollIntoView?.({ block: "end" });
  }, [shown.length, streamingText]);

  return (
    <section aria-label={t("nav.chat")} className="flex min-h-28 flex-1 flex-col gap-4 overflow-y-auto rounded-xl border border-hairline bg-surface p-5">
      {shown.length === 0 && <p className="text-sm text-ink-muted">{t("ai.chat.empty")}</p>}
      {shown.map((message, index) => (
        <article key={index} data-role={message.role} className="flex flex-col gap-1">
          <span className="text-xs font-semibold text-ink-muted">
            {t(message.role === "user" ? "ai.chat.you" : "ai.chat.assistant")}
          </span>
          {message.role === "user" ? (
            <p className="whitespace-pre-wrap break-words text-sm text-ink">{message.content}</p>
          ) : (
            <>
              <CitedText text={message.content} citations={citationsOfAnswer(turnCitations, sessionId, index)} onOpen={open} />
              <AnswerSources citations={citationsOfAnswer(turnCitations, sessionId, index)} onOpen={open} />
            </>
          )}
        </article>
      ))}
      <div ref={endRef} />
    </section>
  );
}

function Composer() {
  const t = useTranslate();
  const [draft, setDraft] = useState("");
  const streaming = useAiStore((state) => state.streaming);
  const send = useAiStore((state) => state.send);
  const cancel = useAiStore((state) => state.cancel);
  const returnedQuestion = useAiStore((state) => state.returnedQuestion);
  const setupGap = useAiStore((state) => state.chatSetupGap);
  const blank = draft.trim() === "";

  // A question whose turn failed comes back to the input, to be sent again or changed.
  useEffect(() => {
    if (returnedQuestion === null) return;
    const question = useAiStore.getState().takeReturnedQuestion();
    if (question !== null) setDraft((current) => draftWithReturnedQuestion(current, question));
  }, [returnedQuestion]);

  const submit = () => {
    if (blank || streaming) return;
    setDraft("");
    void send(draft);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      submit();
    }
  };

  return (
    <div className="flex flex-col gap-2">
      {setupGap !== null && (
        <p className="text-sm text-amber-700 dark:text-amber-400" data-testid="chat-needs-model">
          <ModelSetupNotice place="chat" gap={setupGap} />
        </p>
      )}
      <textarea
        rows={3}
        value={draft}
        aria-label={t("ai.chat.placeholder")}
        placeholder={t("ai.chat.placeholder")}
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={onKeyDown}
        className={`${INPUT_CLASS} resize-y`}
      />
      <div className="flex items-center gap-2">
        <p className="min-w-0 flex-1 text-xs text-ink-muted">{t(streaming ? "ai.chat.streaming" : "ai.chat.hint")}</p>
        {streaming && (
          <button type="button" className={BUTTON_CLASS} onClick={cancel}>
            {t("ai.chat.stop")}
          </button>
        )}
        <button type="button" className={PRIMARY_BUTTON_CLASS} disabled={streaming || blank} onClick={submit}>
          {t("ai.chat.send")}
        </button>
      </div>
    </div>
  );
}

function PagePreview() {
  const t = useTranslate();
  const preview = useAiStore((state) => state.preview);
  const closePreview = useAiStore((state) => state.closePreview);
  if (!preview) return null;
  return (
    <aside
      aria-label={preview.title}
      data-testid="wiki-preview"
      className="selectable fixed top-0 right-0 bottom-0 z-40 flex w-[420px] max-w-[90vw] flex-col border-l border-hairline bg-surface shadow-2xl"
    >
      <header className="flex items-start gap-2 border-b border-hairline p-4">
        <div className="min-w-0 flex-1">
          <h2 className="font-semibold text-ink">{preview.title}</h2>
          <p className="truncate text-xs text-ink-muted">{preview.relative_path}</p>
        </div>
        <button type="button" className={ICON_BUTTON_CLASS} onClick={closePreview} aria-label={t("common.close")} title={t("common.close")}>
          <Icon name="close" className="h-4 w-4" />
        </button>
      </header>
      <p className="flex-1 overflow-y-auto whitespace-pre-wrap break-words p-4 text-sm text-ink">{preview.body}</p>
    </aside>
  );
}

export default function ChatPage() {
  const t = useTranslate();
  const init = useAiStore((state) => state.init);
  const error = useAiStore((state) => state.error);
  const dismissError = useAiStore((state) => state.dismissError);

  useEffect(() => {
    void init();
  }, [init]);

  return (
    <PageShell title={t("nav.chat")} description={t("ai.chat.description")} fill>
      {/* The conversation takes the height the rest leaves, so the input stays in the window. */}
      <div className="flex min-h-0 flex-1 flex-col gap-3">
        <KnowledgeBar />
        {error && <ErrorBanner message={<ModelErrorText text={error} />} onClose={dismissError} />}
        <Conversation />
        <Composer />
      </div>
      <PagePreview />
    </PageShell>
  );
}
