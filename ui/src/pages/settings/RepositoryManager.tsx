// The list of repositories with their actions, and the editor. In bootstrap mode (inside the
// frame's setup dialog) it has no delete buttons, offers "add" only while the list is empty, and
// opens the editor by itself once for the repository in use.
import { useEffect, useRef, useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { findRepository, repositoryRootLabel } from "../../repository/repositories";
import type { RepositoryForm, RepositoryView } from "../../lib/commands/repositoryRecords";
import { useRepositoryStore } from "../../stores/repositoryStore";
import { ConfirmDialog } from "./ConfirmDialog";
import { BUTTON_CLASS, ICON_BUTTON_CLASS } from "../../components/controls";
import { RepositoryEditDialog } from "./RepositoryEditDialog";
import { editorFormFor, newEditorForm, type EditorForm } from "./repositoryEditor";

type Editing = { id: string | null; form: EditorForm } | null;

export function RepositoryManager({ bootstrap = false }: { bootstrap?: boolean }) {
  const t = useTranslate();
  const repositories = useRepositoryStore((state) => state.repositories);
  const activeId = useRepositoryStore((state) => state.activeId);
  const loading = useRepositoryStore((state) => state.loading);
  const saving = useRepositoryStore((state) => state.saving);
  const [editing, setEditing] = useState<Editing>(null);
  const [deleting, setDeleting] = useState<RepositoryView | null>(null);
  const autoOpened = useRef(false);
  const current = findRepository(repositories, activeId);

  useEffect(() => {
    void useRepositoryStore.getState().load();
  }, []);

  useEffect(() => {
    if (!bootstrap || autoOpened.current || !current) return;
    autoOpened.current = true;
    setEditing({ id: current.id, form: editorFormFor(current) });
  }, [bootstrap, current]);

  const save = (form: RepositoryForm) => {
    const store = useRepositoryStore.getState();
    return editing?.id ? store.update(editing.id, form) : store.create(form);
  };

  const answerDelete = (yes: boolean) => {
    const target = deleting;
    setDeleting(null);
    if (yes && target) void useRepositoryStore.getState().remove(target.id);
  };

  const empty = repositories.length === 0;
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold text-ink">{t("settings.repo.title")}</h2>
          <p className="mt-0.5 text-sm text-ink-muted">{t("settings.repo.description")}</p>
        </div>
        {(!bootstrap || empty) && (
          <button type="button" className={BUTTON_CLASS} disabled={saving} onClick={() => setEditing({ id: null, form: newEditorForm() })}>
            <Icon name="plus" className="h-4 w-4" />
            {t("settings.repo.add")}
          </button>
        )}
      </div>

      {empty && loading && (
        <p className="flex items-center gap-2 py-4 text-sm text-ink-muted">
          <Icon name="spinner" className="h-4 w-4 animate-spin" />
          {t("common.loading")}
        </p>
      )}
      {empty && !loading && <p className="rounded-lg border border-dashed border-hairline px-4 py-6 text-center text-sm text-ink-muted">{t("settings.repo.empty")}</p>}

      <ul className="flex flex-col gap-2">
        {repositories.map((repository) => (
          <RepositoryRow
            key={repository.id}
            repository={repository}
            isCurrent={repository.id === current?.id}
            bootstrap={bootstrap}
            saving={saving}
            onEdit={() => setEditing({ id: repository.id, form: editorFormFor(repository) })}
            onDelete={() => setDeleting(repository)}
          />
        ))}
      </ul>

      {editing && (
        <RepositoryEditDialog creating={editing.id === null} initial={editing.form} saving={saving} onSave={save} onClose={() => setEditing(null)} />
      )}
      {deleting && (
        <ConfirmDialog
          title={t("settings.repo.delete")}
          message={t("settings.repo.deleteConfirm", { name: deleting.name })}
          confirmLabel={t("common.delete")}
          onAnswer={answerDelete}
        />
      )}
    </div>
  );
}

interface RepositoryRowProps {
  repository: RepositoryView;
  isCurrent: boolean;
  bootstrap: boolean;
  saving: boolean;
  onEdit(): void;
  onDelete(): void;
}

function RepositoryRow({ repository, isCurrent, bootstrap, saving, onEdit, onDelete }: RepositoryRowProps) {
  const t = useTranslate();
  const remote = repository.kind === "remote";
  return (
    <li
      aria-current={isCurrent ? "true" : undefined}
      className={`flex items-center gap-3 rounded-lg border px-4 py-3 ${isCurrent ? "border-accent bg-accent/5" : "border-hairline bg-surface"}`}
    >
      <Icon name={remote ? "database" : "folder"} className="h-5 w-5 shrink-0 text-ink-muted" />
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="truncate font-medium text-ink">{repository.name}</span>
          <span className="rounded bg-canvas px-1.5 text-xs leading-5 text-ink-muted">
            {t(remote ? "settings.repo.kindRemote" : "settings.repo.kindLocal")}
          </span>
          {isCurrent && <span className="rounded bg-accent/15 px-1.5 text-xs leading-5 text-accent-strong">{t("settings.repo.current")}</span>}
        </div>
        <p className="truncate text-xs text-ink-muted" title={repositoryRootLabel(repository)}>
          {repositoryRootLabel(repository)}
        </p>
      </div>
      <div className="flex shrink-0 items-center gap-1">
        {!isCurrent && (
          <button
            type="button"
            className={ICON_BUTTON_CLASS}
            title={t("settings.repo.setActive")}
            aria-label={t("settings.repo.setActive")}
            disabled={saving}
            onClick={() => void useRepositoryStore.getState().setActive(repository.id)}
          >
            <Icon name="check" className="h-4 w-4" />
          </button>
        )}
        <button type="button" className={ICON_BUTTON_CLASS} title={t("settings.repo.edit")} aria-label={t("settings.repo.edit")} onClick={onEdit}>
          <Icon name="edit" className="h-4 w-4" />
        </button>
        {!bootstrap && (
          <button
            type="button"
            className={`${ICON_BUTTON_CLASS} hover:text-red-600`}
            title={t("settings.repo.delete")}
            aria-label={t("settings.repo.delete")}
            disabled={saving}
            onClick={onDelete}
          >
            <Icon name="close" className="h-4 w-4" />
          </button>
        )}
      </div>
    </li>
  );
}
