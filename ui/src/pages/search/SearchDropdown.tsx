// The list under the search input: the fields the scope offers and its recent searches.
import type { MouseEvent } from "react";
import { Icon } from "../../components/Icon";
import { useTranslate } from "../../i18n/I18nProvider";
import type { SearchField } from "../../lib/commands/search";
import type { SearchHistoryEntry } from "./searchHistoryStore";
import { optionForField, type SearchFieldOption } from "./searchInput";

interface SearchDropdownProps {
  options: SearchFieldOption[];
  selected: SearchField;
  history: SearchHistoryEntry[];
  onChooseOption(option: SearchFieldOption): void;
  onChooseHistory(entry: SearchHistoryEntry): void;
  onClearHistory(): void;
  onDismiss(): void;
}

// Pressing on a choice must not take the focus from the input.
const keepFocus = (event: MouseEvent) => event.preventDefault();

const ROW = "flex w-full items-baseline gap-1.5 rounded px-2 py-1 text-left text-xs hover:bg-canvas";

export function SearchDropdown(props: SearchDropdownProps) {
  const t = useTranslate();
  const label = (option: SearchFieldOption) => `${option.prefix} ${t(option.descriptionKey)}`;
  const selectedOption = optionForField(props.selected);
  return (
    <>
      <div className="fixed inset-0 z-30" aria-hidden="true" onMouseDown={props.onDismiss} />
      <div className="absolute inset-x-0 top-full z-40 mt-1 rounded-md border border-hairline bg-surface p-1 shadow-lg" data-testid="search-dropdown">
        <div className="px-2 py-1 text-[11px] text-ink-muted">{t("search.currentField", { field: label(selectedOption) })}</div>
        {props.options.map((option) => (
          <button
            key={option.field}
            type="button"
            aria-pressed={option.field === props.selected}
            className={`${ROW} ${option.field === props.selected ? "bg-accent/10 text-ink" : "text-ink-muted"}`}
            onMouseDown={keepFocus}
            onClick={() => props.onChooseOption(option)}
          >
            <span className="font-mono text-ink">{option.prefix}</span>
            <span>{t(option.descriptionKey)}</span>
          </button>
        ))}
        {props.history.length > 0 && (
          <div className="mt-1 border-t border-hairline pt-1">
            <div className="flex items-center justify-between px-2 py-0.5 text-[11px] text-ink-muted">
              {t("search.history.title")}
              <button
                type="button"
                title={t("search.history.clear")}
                aria-label={t("search.history.clear")}
                className="rounded p-0.5 hover:bg-canvas hover:text-ink"
                onMouseDown={keepFocus}
                onClick={props.onClearHistory}
              >
                <Icon name="trash" className="h-3.5 w-3.5" />
              </button>
            </div>
            {props.history.map((entry) => (
              <button
                key={entry.id}
                type="button"
                className={`${ROW} truncate text-ink`}
                onMouseDown={keepFocus}
                onClick={() => props.onChooseHistory(entry)}
                data-testid="search-history-entry"
              >
                {optionForField(entry.field).prefix}
                {entry.keyword}
              </button>
            ))}
          </div>
        )}
      </div>
    </>
  );
}
