// Another program may change the open note while the user is elsewhere (a sync tool, git, a
// second editor or window): when the window regains the focus, and when the documents page comes
// back, the note is compared with the file on disk and a change is settled (documentStore).
import { useEffect } from "react";
import { useDocumentStore } from "../../stores/documentStore";

export function useDiskChangeWatch(): void {
  useEffect(() => {
    const check = () => void useDocumentStore.getState().checkDiskChange();
    check();
    window.addEventListener("focus", check);
    return () => window.removeEventListener("focus", check);
  }, []);
}
