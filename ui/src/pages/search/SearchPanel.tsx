// A search box over the active repository's notes or mind maps, with its field options,
// recent searches, notices and hits. Every panel of one scope shows the same result.
import { useCallback, useDeferredValue, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { navigateToDocument, navigateToMindMap } from "../../common/navigation";
import { Icon } from "../../components/Icon";
import { useTranslate } from "../../i18n/I18nProvider";
import type { SearchField, SearchHit, SearchScope } from "../../lib/commands/search";
import { currentRepository, currentRepositoryKind } from "../../stores/dataSourceSelectors";
import { useDataSourceStore } from "../../stores/dataSourceStore";
import { SearchDropdown } from "./SearchDropdown";
import { SearchHitList } from "./SearchHitList";
import { MOTION_AFTER_WAIT } from "./motion";
import { SearchNotices } from "./SearchNotices";
import { useSearchHistoryStore, type SearchHistoryEntry } from "./searchHistoryStore";
import { DEFAULT_FIELD_BY_SCOPE, optionForField, optionsForScope, parseSearchInput, type SearchFieldOption } from "./searchInput";
import { searchNotices } from "./searchNotices";
import { useSearchStore } from "./searchStore";
import { useIndexRebuild } from "./useIndexRebuild";

const EMPTY_HISTORY: SearchHistoryEntry[] = [];

/** Opens a hit in its page: notes on the documents page, mind maps in the mind-map editor. */
function useOpenHit(scope: SearchScope) {
  const kind = useDataSourceStore(currentRepositoryKind);
  const repositoryId = useDataSourceStore((state) => currentRepository(state)?.id ?? null);
  return useCallback(
    (hit: SearchHit) => {
      if (scope === "mindmap") navigateToMindMap(hit.path);
      else navigateToDocument({ path: hit.path, source: kind === "remote" ? "remote" : "local", repositoryId });
    },
    [scope, kind, repositoryId],
  );
}

/**
 * The input and its dropdown. Choosing a field or a recent search fills the input and gives it
 * the focus back; that one focus must not reopen the list the choice just closed.
 */
function useSearchInput(scope: SearchScope) {
  const [text, setText] = useState("");
  const [field, setField] = useState<SearchField>(DEFAULT_FIELD_BY_SCOPE[scope]);
  const [open, setOpen] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const refocusing = useRef(false);

  const openList = () => {
    if (refocusing.current) {
      refocusing.current = false;
      setOpen(false);
    } else setOpen(true);
  };

  const fillAndRefocus = (nextField: SearchField, nextText: string) => {
    setField(nextField);
    setText(nextText);
    setOpen(false);
    refocusing.current = true;
    requestAnimationFrame(() => {
      const input = inputRef.current;
      if (!input) return;
      // A focused input gets no focus event, so nothing would clear the flag.
      if (document.activeElement === input) refocusing.current = false;
      input.focus();
      input.setSelectionRange(input.value.length, input.value.length);
    });
  };

  return { text, setText, field, open, setOpen, inputRef, openList, fillAndRefocus };
}

export function SearchPanel({ scope }: { scope: SearchScope }) {
  const t = useTranslate();
  const input = useSearchInput(scope);
  const [keyword, setKeyword] = useState("");
  const rebuilding = useIndexRebuild();
  const state = useSearchStore((store) => store.scopes[scope]);
  const history = useSearchHistoryStore((store) => store.history[scope] ?? EMPTY_HISTORY);
  const openHit = useOpenHit(scope);
  const options = useMemo(() => optionsForScope(scope), [scope]);
  // A new keyword marks the hits on show anew: work that may wait for the next keystroke.
  const markedKeyword = useDeferredValue(keyword);

  const submit = async () => {
    const parsed = parseSearchInput(input.text, scope);
    if (parsed.keyword === "") return;
    input.setOpen(false);
    setKeyword(parsed.keyword);
    const result = await useSearchStore.getState().search({ keyword: parsed.keyword, scope, field: parsed.field });
    if (result) useSearchHistoryStore.getState().addHistory(scope, parsed.keyword, result.field);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void submit();
  };

  const notices = searchNotices({ running: state.running, result: state.result, error: state.error, rebuilding });
  const hits = state.error === null ? (state.result?.hits ?? []) : [];

  return (
    <div className="relative flex h-full min-h-0 flex-col" data-testid={`search-panel-${scope}`}>
      <div className="shrink-0 px-3 pt-3 pb-2">
        <div className="mb-1.5 flex items-center gap-1 text-[11px] font-medium text-ink-muted">
          {t("search.title")}
          <Icon name="info" className="h-3.5 w-3.5" />
        </div>
        <div className="relative">
          {/* Above the layer that closes the open dropdown, so the input stays within reach. */}
          <div
            className={`relative z-40 flex items-center gap-1.5 rounded-md border px-2 py-1 ${
              state.running ? "border-accent bg-accent/5" : "border-hairline bg-canvas transition-colors focus-within:border-accent"
            }`}
          >
            <Icon name="search" className={`h-4 w-4 shrink-0 text-ink-muted ${state.running ? `animate-pulse text-accent ${MOTION_AFTER_WAIT}` : ""}`} />
            <input
              ref={input.inputRef}
              type="text"
              value={input.text}
              placeholder={t("search.placeholder")}
              aria-label={t("search.placeholder")}
              className="min-w-0 flex-1 bg-transparent py-0.5 text-sm text-ink outline-none placeholder:text-ink-muted/70"
              onChange={(event) => input.setText(event.target.value)}
              onKeyDown={onKeyDown}
              onFocus={input.openList}
              onMouseDown={input.openList}
              onBlur={() => input.setOpen(false)}
            />
            {input.text !== "" ? (
              <button
                type="button"
                title={t("search.clearInput")}
                aria-label={t("search.clearInput")}
                className="shrink-0 rounded p-0.5 text-ink-muted hover:bg-surface hover:text-ink"
                onClick={() => input.setText("")}
              >
                <Icon name="close" className="h-3.5 w-3.5" />
              </button>
            ) : (
              <span className="shrink-0 text-[11px] text-ink-muted/70">Aa</span>
            )}
          </div>
          {input.open && (
            <SearchDropdown
              options={options}
              selected={input.field}
              history={history}
              onChooseOption={(option: SearchFieldOption) => input.fillAndRefocus(option.field, option.prefix)}
              onChooseHistory={(entry) => {
                const option = optionForField(entry.field);
                input.fillAndRefocus(option.field, `${option.prefix}${entry.keyword}`);
              }}
              onClearHistory={() => useSearchHistoryStore.getState().clearHistory(scope)}
              onDismiss={() => input.setOpen(false)}
            />
          )}
        </div>
      </div>
      <div className="min-h-0 flex-1 space-y-2 overflow-y-auto px-2 pb-3">
        <SearchNotices notices={notices} />
        {hits.length > 0 && <SearchHitList hits={hits} keyword={markedKeyword} onOpen={openHit} />}
      </div>
    </div>
  );
}
