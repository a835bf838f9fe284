// The repository editor: a modal form for a new repository or an existing one. It keeps what was
// entered for both kinds while the user switches between them, checks a save before sending it,
// and stays open with everything entered when the save fails.
import { useId, useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import { Icon } from "../../components/Icon";
import { isEdition } from "../../common/edition";
import { DEFAULT_IGNORE, type RepositoryForm, type RepositoryKind } from "../../lib/commands/repositoryRecords";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { BUTTON_CLASS, INPUT_CLASS, Modal, PRIMARY_BUTTON_CLASS } from "../../components/controls";
import { Field, SwitchRow } from "./controls";
import { formToSave, MAX_TIMEOUT_MS, type EditorForm } from "./repositoryEditor";

interface RepositoryEditDialogProps {
  creating: boolean;
  initial: EditorForm;
  saving: boolean;
  /** Resolves to true when the repository store saved the form. */
  onSave(form: RepositoryForm): Promise<boolean>;
  onClose(): void;
}

export function RepositoryEditDialog({ creating, initial, saving, onSave, onClose }: RepositoryEditDialogProps) {
  const t = useTranslate();
  const ids = useId();
  const [form, setForm] = useState(initial);
  const [error, setError] = useState<string | null>(null);

  // Every edit of a field clears the error line.
  const edit = (change: (form: EditorForm) => EditorForm) => {
    setForm(change);
    setError(null);
  };
  const editLocal = (patch: Partial<EditorForm["local"]>) => edit((f) => ({ ...f, local: { ...f.local, ...patch } }));
  const editRemote = (patch: Partial<EditorForm["remote"]>) => edit((f) => ({ ...f, remote: { ...f.remote, ...patch } }));
  const editProxy = (patch: Partial<EditorForm["proxy"]>) => edit((f) => ({ ...f, proxy: { ...f.proxy, ...patch } }));

  // A picked folder leaves the error line as it is; a failed dialog also shows its message there,
  // since in the setup dialog no data-source banner is in sight.
  const pickFolder = async () => {
    const store = useDataSourceStore.getState();
    const earlierError = store.error;
    const folder = await store.pickRootDirectory();
    if (folder) {
      setForm((f) => ({ ...f, local: { rootPath: folder, ignore: [...DEFAULT_IGNORE] } }));
      return;
    }
    const failure = useDataSourceStore.getState().error;
    if (failure && failure !== earlierError) setError(failure);
  };

  const save = async () => {
    const checked = formToSave(form, t);
    if ("error" in checked) {
      setError(checked.error);
      return;
    }
    if (await onSave(checked.form)) onClose();
  };

  const kindButton = (kind: RepositoryKind, labelKey: string) => (
    <button
      type="button"
      aria-pressed={form.kind === kind}
      onClick={() => edit((f) => ({ ...f, kind }))}
      className={`flex-1 rounded-md border px-3 py-1.5 text-sm transition-colors ${
        form.kind === kind ? "border-accent bg-accent/10 font-medium text-accent-strong" : "border-hairline hover:bg-canvas"
      }`}
    >
      {t(labelKey)}
    </button>
  );

  return (
    <Modal labelledBy={`${ids}-title`} width="max-w-[512px]">
      <div className="flex items-center justify-between border-b border-hairline px-6 py-4">
        <h2 id={`${ids}-title`} className="text-base font-semibold">
          {t(creating ? "settings.repo.createTitle" : "settings.repo.editTitle")}
        </h2>
        <button type="button" onClick={onClose} aria-label={t("common.close")} title={t("common.close")} className="rounded p-1 text-ink-muted hover:bg-canvas hover:text-ink">
          <Icon name="close" className="h-4 w-4" />
        </button>
      </div>

      <div className="flex min-h-0 flex-col gap-4 overflow-y-auto px-6 py-5">
        <Field label={t("settings.repo.name")} htmlFor={`${ids}-name`}>
          <input
            id={`${ids}-name`}
            className={INPUT_CLASS}
            value={form.name}
            placeholder={t("settings.repo.namePlaceholder")}
            onChange={(event) => edit((f) => ({ ...f, name: event.target.value }))}
            autoFocus
          />
        </Field>
        {error && (
          <p role="alert" className="flex items-start gap-2 rounded-md bg-error-bg px-3 py-2 text-sm text-red-600 dark:text-red-400">
            <Icon name="alert" className="mt-0.5 h-4 w-4 shrink-0" />
            <span className="min-w-0 break-words">{error}</span>
          </p>
        )}

        <div className="flex gap-2">
          {kindButton("local", "settings.repo.kindLocal")}
          {kindButton("remote", "settings.repo.kindRemote")}
        </div>

        {form.kind === "local" ? (
          <Field label={t("settings.data.useLocalDir")} htmlFor={`${ids}-root`}>
            <div className="flex gap-2">
              <input
                id={`${ids}-root`}
                className={INPUT_CLASS}
                value={form.local.rootPath ?? ""}
                placeholder={t("settings.data.localPathPlaceholder")}
                onChange={(event) => editLocal({ rootPath: event.target.value })}
              />
              <button type="button" className={BUTTON_CLASS} onClick={() => void pickFolder()}>
                <Icon name="folderOpen" className="h-4 w-4" />
                {t("settings.data.pickDirectory")}
              </button>
            </div>
          </Field>
        ) : (
          <RemoteFields form={form} ids={ids} editRemote={editRemote} editProxy={editProxy} />
        )}
      </div>

      <div className="flex justify-end gap-2 border-t border-hairline px-6 py-4">
        <button type="button" className={BUTTON_CLASS} onClick={onClose}>
          {t("common.cancel")}
        </button>
        <button type="button" className={PRIMARY_BUTTON_CLASS} onClick={() => void save()} disabled={saving}>
          {t("common.save")}
        </button>
      </div>
    </Modal>
  );
}

interface RemoteFieldsProps {
  form: EditorForm;
  ids: string;
  editRemote(patch: Partial<EditorForm["remote"]>): void;
  editProxy(patch: Partial<EditorForm["proxy"]>): void;
}

function RemoteFields({ form, ids, editRemote, editProxy }: RemoteFieldsProps) {
  const t = useTranslate();
  const { remote, proxy } = form;
  return (
    <>
      <Field label={t("settings.data.useRemoteApi")} htmlFor={`${ids}-url`}>
        <input
          id={`${ids}-url`}
          className={INPUT_CLASS}
          value={remote.baseUrl}
          placeholder={t("settings.data.remoteUrlPlaceholder")}
          onChange={(event) => editRemote({ baseUrl: event.target.value })}
        />
      </Field>
      {!isEdition("full") && (
        <Field label={t("settings.data.projectId")} htmlFor={`${ids}-project`}>
          <input
            id={`${ids}-project`}
            className={INPUT_CLASS}
            value={remote.projectId ?? ""}
            placeholder={t("settings.data.projectIdPlaceholder")}
            onChange={(event) => editRemote({ projectId: event.target.value })}
          />
        </Field>
      )}
      <Field label={t("settings.data.token")} htmlFor={`${ids}-token`}>
        <input
          id={`${ids}-token`}
          type="password"
          autoComplete="off"
          className={INPUT_CLASS}
          value={remote.token ?? ""}
          placeholder={t("settings.data.tokenSaved")}
          onChange={(event) => editRemote({ token: event.target.value })}
        />
      </Field>
      <Field label={t("settings.data.timeoutMs")} htmlFor={`${ids}-timeout`} hint={t("settings.data.timeoutRule", { max: MAX_TIMEOUT_MS })}>
        <input
          id={`${ids}-timeout`}
          type="number"
          min={1000}
          step={1000}
          className={INPUT_CLASS}
          value={remote.timeout}
          onChange={(event) => editRemote({ timeout: event.target.value })}
        />
      </Field>
      <SwitchRow
        title={t("settings.data.verifyTls")}
        hint={t("settings.data.verifyTlsHint")}
        checked={remote.verifyTls}
        onChange={(verifyTls) => editRemote({ verifyTls })}
        label={t("settings.data.verifyTls")}
      />
      <div className="flex flex-col gap-3 border-t border-hairline pt-4">
        <SwitchRow
          title={t("settings.data.proxy")}
          hint={t("settings.data.proxyHint")}
          checked={proxy.enabled}
          onChange={(enabled) => editProxy({ enabled })}
          label={t("settings.data.enableProxy")}
        />
        {proxy.enabled && (
          <div className="flex items-center gap-3">
            <input
              className={INPUT_CLASS}
              value={proxy.url ?? ""}
              placeholder="http://127.0.0.1:7890"
              aria-label={t("settings.data.proxy")}
              onChange={(event) => editProxy({ url: event.target.value })}
            />
            <label className="flex shrink-0 items-center gap-1.5 text-sm">
              <input type="checkbox" checked={proxy.bypassLocal} onChange={(event) => editProxy({ bypassLocal: event.target.checked })} />
              {t("settings.data.bypassLocal")}
            </label>
          </div>
        )}
      </div>
    </>
  );
}
