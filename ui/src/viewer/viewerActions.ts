// Saving a copy of the note a viewer window shows (its PDF export is the documents page's).
import { showNotice } from "../common/notice";
import { downloadText } from "../lib/browserFiles";
import { errorMessage, isDesktopShell } from "../lib/invoke";
import { pickSavePath, writeDocument } from "../lib/commands/files";
import type { Translate } from "../i18n/I18nProvider";

const SAVE_AS_EXTENSIONS = ["md", "markdown", "mdown", "mkd", "txt"];

async function saveCopy(name: string, content: string, t: Translate): Promise<void> {
  if (isDesktopShell()) {
    const target = await pickSavePath(name, SAVE_AS_EXTENSIONS);
    if (target) await writeDocument(target, content);
    return;
  }
  const chosen = window.prompt(t("docs.viewer.saveAsPrompt"), name)?.trim();
  if (chosen) downloadText(chosen, content);
}

/** Saves a copy where the user chooses; a failure is shown as a notice. */
export async function saveViewerCopy(name: string, content: string, t: Translate): Promise<void> {
  try {
    await saveCopy(name, content, t);
  } catch (failure) {
    showNotice(t("docs.viewer.saveAsFailed", { message: errorMessage(failure) }), "error");
  }
}
