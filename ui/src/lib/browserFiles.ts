// File access in a plain browser, where the desktop shell's dialogs and commands are missing:
// a hidden file input to open a text file, a download to save one.

export interface PickedTextFile {
  name: string;
  text: string;
  lastModified: number;
}

/** The time after the window regains focus by which a chosen file must have arrived. */
const CANCEL_GRACE_MS = 300;

/**
 * Lets the user choose a text file; resolves to it, or to null when the user cancels (taken as
 * such when the window regains focus and no file has arrived 300 ms later).
 */
export function pickTextFileInBrowser(accept: string): Promise<PickedTextFile | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    let settled = false;
    const finish = (file: PickedTextFile | null) => {
      if (settled) return;
      settled = true;
      window.removeEventListener("focus", onFocus);
      input.remove();
      resolve(file);
    };
    const onFocus = () => setTimeout(() => !input.files?.length && finish(null), CANCEL_GRACE_MS);
    input.addEventListener("change", async () => {
      const file = input.files?.[0];
      if (!file) return finish(null);
      finish({ name: file.name, text: await file.text(), lastModified: file.lastModified });
    });
    window.addEventListener("focus", onFocus);
    document.body.append(input);
    input.click();
  });
}

/** Offers `data` (text or bytes) as a download named `name`. */
export function downloadText(name: string, data: string | Uint8Array<ArrayBuffer>, type = "text/markdown; charset=utf-8"): void {
  const url = URL.createObjectURL(new Blob([data], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  link.style.display = "none";
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/** A time as local text, for notes that have no back end to stamp them. */
export function localTimeText(time: Date | number): string {
  return new Date(time).toLocaleString();
}
