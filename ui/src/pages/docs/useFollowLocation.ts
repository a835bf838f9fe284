// Opens what the location names, asking first when the open note has unsaved changes; a
// cancelled switch puts the location back on the open note. When the open note moves (Save As,
// a rename) the location follows it.
import { useContext, useEffect, useRef } from "react";
import { UNSAFE_DataRouterContext, useNavigate } from "react-router";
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

/**
 * The router whose every navigation the page follows. React may render two navigations that come
 * close together as one: a cancelled switch puts the location back, and a second visit to the same
 * note by the address's hash (a pop without a key of its own) then renders with the same query,
 * key and kind as the first, so the location the page renders is the very same object and nothing
 * in a render tells that a visit happened. The router itself tells of each one.
 */
function useRouter() {
  const context = useContext(UNSAFE_DataRouterContext);
  if (!context) throw new Error("the documents page needs a data router");
  return context.router;
}

export function useFollowLocation(): void {
  const router = useRouter();
  const navigate = useNavigate();
  // The key and query string handled last; they outlive the page's visits with the store.
  const handled = useRef<{ key: string | null; search: string }>({ key: null, search: "" });

  useEffect(() => {
    // Each visit supersedes the question a former one still waits on.
    let visit = 0;
    const follow = (search: string) => {
      const thisVisit = ++visit;
      const target = locationTarget(search);
      const { path, isDirty, opening } = useDocumentStore.getState();
      const step = locationStep(target, handled.current.key, { path, isDirty, opening });
      if (step === "ignore") return;
      if (step === "remember" || step === "open") {
        handled.current = { key: target.key, search };
        if (step === "open") openTarget(target);
        return;
      }
      void settleUnsavedChanges().then((go) => {
        if (thisVisit !== visit) return;
        if (go) {
          handled.current = { key: target.key, search };
          openTarget(target);
        } else {
          navigate({ pathname: "/docs", search: handled.current.search }, { replace: true });
        }
      });
    };
    let followed = router.state.location;
    follow(followed.search);
    const stop = router.subscribe((state) => {
      // Every navigation brings a location of its own; other changes of the router keep it.
      if (state.location === followed) return;
      followed = state.location;
      if (followed.pathname === "/docs") follow(followed.search);
    });
    return () => {
      visit = -1;
      stop();
    };
  }, [router, navigate]);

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
