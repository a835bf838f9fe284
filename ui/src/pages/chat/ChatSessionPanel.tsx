// The side panel of the AI page: the repository's chat sessions, newest first.
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { useAiStore } from "./aiStore";

export default function ChatSessionPanel() {
  const t = useTranslate();
  const sessions = useAiStore((state) => state.sessions);
  const activeSessionId = useAiStore((state) => state.activeSessionId);
  const newSession = useAiStore((state) => state.newSession);
  const selectSession = useAiStore((state) => state.selectSession);
  const removeSession = useAiStore((state) => state.removeSession);

  return (
    <div className="flex flex-col gap-2 p-3" aria-label={t("nav.chat")}>
      <h2 className="px-1 pt-1 text-sm font-semibold text-ink">{t("nav.chat")}</h2>
      <button
        type="button"
        onClick={() => void newSession()}
        className="rounded-md border border-dashed border-hairline px-3 py-1.5 text-left text-sm text-ink hover:bg-canvas"
      >
        {`+ ${t("nav.newChat")}`}
      </button>
      {sessions.length === 0 ? (
        <p className="px-1 text-sm text-ink-muted">{t("ai.chat.noSessions")}</p>
      ) : (
        <ul className="flex flex-col gap-0.5" data-testid="chat-sessions">
          {sessions.map((session) => (
            <li
              key={session.id}
              data-active={session.id === activeSessionId}
              className={`group flex items-center rounded-md ${session.id === activeSessionId ? "bg-accent/15 text-accent-strong" : "text-ink hover:bg-canvas"}`}
            >
              <button
                type="button"
                title={session.title}
                onClick={() => selectSession(session.id)}
                className="min-w-0 flex-1 truncate px-2 py-1.5 text-left text-sm"
              >
                {session.title}
              </button>
              <button
                type="button"
                title={t("ai.chat.delete")}
                aria-label={t("ai.chat.delete")}
                onClick={() => void removeSession(session.id)}
                className="invisible mr-1 rounded p-0.5 text-ink-muted hover:text-red-600 group-hover:visible"
              >
                <Icon name="close" className="h-3.5 w-3.5" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
