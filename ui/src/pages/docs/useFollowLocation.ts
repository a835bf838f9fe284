// Opens what the location names, asking first when the open note has unsaved changes; a
// cancelled switch puts the location back on the open note. When the open note moves (Save As,
// a rename) the location follows it.
import { useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { documentRoute } from "../../common/navigation";
import { settleUnsavedChanges, useDocumentStore } from "../../stores/documentStore";
import { fileNameOf, locationStep, locationTarget, type LocationTarget } from "./docsLocation";

function openTarget(target: LocationTarget): void {
  const store = useDocumentStore.getState();
  if (target.kind === "sample") store.openSampleDocument();
  if (target.kind === "file") {
    void store.openFileRef(
      { name: fileNameOf(target.path), path: target.path, size: 0, modifiedAt: null },
      target.source,
      target.repositoryId,
    );
  }
}

export function useFollowLocation(): void {
  // Each visit, not only each query: after a cancelled switch puts the location back, a second
  // visit to the same note may come before the page renders the location in between, with the
  // same query and, when it comes from the address bar's hash, the same key ("default"). Only the
  // router's location object, new for every navigation, then tells that it is a visit to ask about.
  const location = useLocation();
  const { search } = location;
  const navigate = useNavigate();
  // The key and query string handled last; they outlive the page's visits with the store.
  const handled = useRef<{ key: string | null; search: string }>({ key: null, search: "" });

  useEffect(() => {
    const target = locationTarget(search);
    const { path, isDirty, opening } = useDocumentStore.getState();
    const step = locationStep(target, handled.current.key, { path, isDirty, opening });
    if (step === "ignore") return;
    if (step === "remember") {
      handled.current = { key: target.key, search };
      return;
    }
    if (step === "open") {
      handled.current = { key: target.key, search };
      openTarget(target);
      return;
    }
    let current = true;
    void settleUnsavedChanges().then((go) => {
      if (!current) return;
      if (go) {
        handled.current = { key: target.key, search };
        openTarget(target);
      } else {
        navigate({ pathname: "/docs", search: handled.current.search }, { replace: true });
      }
    });
    return () => {
      current = false;
    };
  }, [location, navigate]);

  const path = useDocumentStore((state) => state.path);
  useEffect(() => {
    const handledPath = handled.current.key;
    if (path === null || handledPath === null || handledPath === path) return;
    const { source, repositoryId } = useDocumentStore.getState();
    const route = documentRoute({ path, source, repositoryId });
    handled.current = { key: path, search: route.slice(route.indexOf("?")) };
    navigate(route, { replace: true });
  }, [path, navigate]);
}
