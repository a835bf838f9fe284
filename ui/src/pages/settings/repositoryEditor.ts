// The repository editor's form: how it opens (new, or from a repository) and how a save is
// checked and turned into the RepositoryForm the repository store sends.
import { isEdition } from "../../common/edition";
import {
  DEFAULT_IGNORE,
  DEFAULT_REMOTE_BASE_URL,
  DEFAULT_REMOTE_TIMEOUT_MS,
  type RepositoryForm,
  type RepositoryKind,
  type RepositoryView,
} from "../../lib/commands/repositoryRecords";
import type { Translate } from "../../i18n/I18nProvider";
import { forbiddenNameChars, isUnsafeName } from "./repositoryNames";

/** In the "full" edition every remote repository uses this project. */
export const FULL_EDITION_PROJECT_ID = "default";

/** The largest time-out the field takes: beyond it a number no longer holds every whole millisecond. */
export const MAX_TIMEOUT_MS = Number.MAX_SAFE_INTEGER;

export interface EditorForm {
  name: string;
  kind: RepositoryKind;
  local: { rootPath: string | null; ignore: string[] };
  /** `timeout` is the field's text as typed; the token field always starts empty. */
  remote: { baseUrl: string; projectId: string | null; timeout: string; verifyTls: boolean; token: string | null };
  proxy: { enabled: boolean; url: string | null; bypassLocal: boolean };
}

const editionProjectId = (projectId: string | null) => (isEdition("full") ? FULL_EDITION_PROJECT_ID : projectId);

export function newEditorForm(): EditorForm {
  return {
    name: "",
    kind: "local",
    local: { rootPath: null, ignore: [...DEFAULT_IGNORE] },
    remote: {
      baseUrl: DEFAULT_REMOTE_BASE_URL,
      projectId: editionProjectId(null),
      timeout: String(DEFAULT_REMOTE_TIMEOUT_MS),
      verifyTls: true,
      token: null,
    },
    proxy: { enabled: false, url: null, bypassLocal: true },
  };
}

export function editorFormFor(repository: RepositoryView): EditorForm {
  const { local, remote, proxy } = repository;
  return {
    name: repository.name,
    kind: repository.kind,
    local: { rootPath: local.rootPath, ignore: [...(local.ignore ?? DEFAULT_IGNORE)] },
    remote: {
      baseUrl: remote.baseUrl,
      projectId: editionProjectId(remote.projectId),
      timeout: String(remote.timeoutMs),
      verifyTls: remote.verifyTls,
      token: null,
    },
    proxy: { enabled: proxy?.enabled ?? false, url: proxy?.url ?? null, bypassLocal: proxy?.bypassLocal ?? true },
  };
}

/**
 * The time-out in milliseconds: an empty, zero, negative or unreadable value means the default;
 * a whole number up to MAX_TIMEOUT_MS is taken as it is; a fraction or a larger number is
 * refused (null), as the back end would refuse it.
 */
export function timeoutFromField(text: string): number | null {
  const value = Number(text.trim());
  if (text.trim() === "" || !Number.isFinite(value) || value <= 0) return DEFAULT_REMOTE_TIMEOUT_MS;
  return Number.isInteger(value) && value <= MAX_TIMEOUT_MS ? value : null;
}

const blankToNull = (text: string | null) => (text && text.trim() !== "" ? text.trim() : null);

/** The form to send, or the text of the first check that fails (nothing is sent then). */
export function formToSave(form: EditorForm, t: Translate): { form: RepositoryForm } | { error: string } {
  const name = form.name.trim();
  if (name === "") return { error: t("settings.repo.needName") };
  const forbidden = forbiddenNameChars(name);
  if (forbidden.length > 0) return { error: t("settings.repo.nameInvalidChars", { chars: forbidden.join(" ") }) };
  if (isUnsafeName(name)) return { error: t("settings.repo.nameUnsafe") };
  if (form.kind === "local" && !blankToNull(form.local.rootPath)) return { error: t("settings.data.needLocalPath") };
  if (form.kind === "remote" && !blankToNull(form.remote.baseUrl)) return { error: t("settings.data.needRemoteUrl") };
  const timeoutMs = timeoutFromField(form.remote.timeout);
  if (timeoutMs === null) return { error: t("settings.data.timeoutRule", { max: MAX_TIMEOUT_MS }) };

  return {
    form: {
      name,
      kind: form.kind,
      local: { rootPath: form.kind === "local" ? blankToNull(form.local.rootPath) : null, ignore: form.local.ignore ?? DEFAULT_IGNORE },
      remote: {
        baseUrl: blankToNull(form.remote.baseUrl) ?? DEFAULT_REMOTE_BASE_URL,
        projectId: isEdition("full") ? FULL_EDITION_PROJECT_ID : blankToNull(form.remote.projectId),
        timeoutMs,
        verifyTls: form.remote.verifyTls ?? true,
        token: blankToNull(form.remote.token),
      },
      proxy: { enabled: form.proxy.enabled ?? false, url: form.proxy.url || null, bypassLocal: form.proxy.bypassLocal ?? true },
    },
  };
}
