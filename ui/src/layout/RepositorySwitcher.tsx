// The rail's repository button and its popover listing every repository; the popover closes on
// Escape and on a press outside it, and never keeps another menu from opening.
import { useCallback, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "../components/Icon";
import { useDismiss } from "../components/useDismiss";
import { findRepository, repositoryRootLabel } from "../repository/repositories";
import { useRepositoryStore } from "../stores/repositoryStore";

const POPOVER_WIDTH = 224;

export function RepositorySwitcher() {
  const t = useTranslate();
  const repositories = useRepositoryStore((state) => state.repositories);
  const activeId = useRepositoryStore((state) => state.activeId);
  const setActive = useRepositoryStore((state) => state.setActive);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const popoverRef = useRef<HTMLDivElement>(null);
  const [anchor, setAnchor] = useState<DOMRect | null>(null);

  const inUse = findRepository(repositories, activeId);
  const tooltip = t("settings.repo.switcherTooltip", { name: inUse ? inUse.name : t("settings.repo.empty") });

  const toggle = () => setAnchor(anchor ? null : (buttonRef.current?.getBoundingClientRect() ?? null));
  const close = useCallback(() => setAnchor(null), []);
  // Nothing covers the window while the popover is open, so a press elsewhere (a right click on
  // the file tree included) reaches its target as it closes the popover.
  useDismiss([buttonRef, popoverRef], close, { open: anchor !== null });
  const choose = (id: string) => {
    setAnchor(null);
    if (id !== inUse?.id) void setActive(id);
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        title={tooltip}
        aria-label={tooltip}
        aria-expanded={anchor !== null}
        onClick={toggle}
        className={`flex h-9 w-9 items-center justify-center rounded-lg transition-colors ${
          anchor ? "bg-shell-raised text-accent" : "text-shell-muted hover:bg-shell-raised hover:text-shell-fg"
        }`}
      >
        <Icon name="arrowLeftRight" />
      </button>
      {anchor &&
        createPortal(
          <div
            ref={popoverRef}
            role="menu"
            aria-label={t("settings.repo.title")}
            className="fixed z-50 overflow-hidden rounded-lg border border-shell-line bg-shell-raised text-ink shadow-2xl shadow-black/20 dark:shadow-black/60"
            style={{ width: POPOVER_WIDTH, left: anchor.right + 8, bottom: window.innerHeight - anchor.bottom }}
          >
            <div className="border-b border-shell-line px-3 py-2 text-xs font-semibold text-ink-muted">
              {t("settings.repo.title")}
            </div>
            {repositories.length === 0 ? (
              <p className="px-3 py-3 text-xs leading-relaxed text-ink-muted">{t("settings.repo.empty")}</p>
            ) : (
              <ul className="max-h-64 overflow-y-auto py-1">
                {repositories.map((repository) => {
                  const current = repository.id === inUse?.id;
                  return (
                    <li key={repository.id}>
                      <button
                        type="button"
                        role="menuitemradio"
                        aria-checked={current}
                        title={repositoryRootLabel(repository)}
                        onClick={() => choose(repository.id)}
                        className={`flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm transition-colors hover:bg-accent/10 ${
                          current ? "text-accent-strong" : ""
                        }`}
                      >
                        <Icon name={repository.kind === "remote" ? "database" : "folder"} className="h-4 w-4 shrink-0" />
                        <span className="min-w-0 flex-1 truncate">{repository.name}</span>
                        {current && <Icon name="check" className="h-3.5 w-3.5 shrink-0" />}
                      </button>
                    </li>
                  );
                })}
              </ul>
            )}
          </div>,
          document.body,
        )}
    </>
  );
}
