// The find bar: counts the query's matches in the editor 200 ms after the last change and steps
// through them. A step asked for while that count is still waiting (Enter right after the last
// keystroke, or a busy page whose timer comes late) takes the count first, so that the step goes
// by what was typed and no late count takes its match away. Escape or the close button ends it and
// gives the editor the focus back.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { Icon } from "../../components/Icon";
import { ICON_BUTTON_CLASS, INPUT_CLASS } from "../../components/controls";
import { preferEditHandle } from "../../documents/documentHandles";
import { useTranslate } from "../../i18n/I18nProvider";
import { counterText, nextMatch, previousMatch } from "./findNavigation";

export const FIND_DELAY_MS = 200;

interface FindBarProps {
  /** Changes with the view and the note; with the text it makes the count be taken again. */
  recountKey: string;
  text: string;
  /** Bumped by Ctrl+F while the bar is open: the query is selected again. */
  focusSignal: number;
  onClose(): void;
}

export function FindBar({ recountKey, text, focusSignal, onClose }: FindBarProps) {
  const t = useTranslate();
  const inputRef = useRef<HTMLInputElement>(null);
  const [query, setQuery] = useState("");
  const [count, setCount] = useState(0);
  const [current, setCurrent] = useState<number | null>(null);
  /** Takes the count that is waiting for its timer, if one is; answers the number of matches. */
  const countWaiting = useRef<(() => number) | null>(null);

  useEffect(() => {
    inputRef.current?.select();
  }, [focusSignal]);

  useEffect(() => {
    const takeCount = () => {
      clearTimeout(timer);
      countWaiting.current = null;
      const counted = preferEditHandle()?.findCount?.(query) ?? 0;
      setCount(counted);
      setCurrent(null);
      return counted;
    };
    const timer = setTimeout(takeCount, FIND_DELAY_MS);
    countWaiting.current = takeCount;
    return () => {
      clearTimeout(timer);
      countWaiting.current = null;
    };
  }, [query, recountKey, text]);

  /** Goes to the match `pick` chooses from the current one and the count, the count taken first if it waits. */
  const step = (pick: (current: number | null, count: number) => number | null) => {
    const counted = countWaiting.current?.();
    go(counted === undefined ? pick(current, count) : pick(null, counted));
  };

  const go = (index: number | null) => {
    if (index === null) return;
    preferEditHandle()?.gotoMatch?.(index);
    setCurrent(index);
    inputRef.current?.focus();
  };

  const close = () => {
    preferEditHandle()?.endFind?.();
    setQuery("");
    onClose();
    preferEditHandle()?.focus?.();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      close();
    } else if (event.key === "Enter") {
      event.preventDefault();
      step(event.shiftKey ? previousMatch : nextMatch);
    }
  };

  return (
    <div className="flex items-center gap-2 border-b border-hairline bg-surface px-3 py-1.5" role="search" data-testid="find-bar">
      <input
        ref={inputRef}
        autoFocus
        className={`${INPUT_CLASS} max-w-72`}
        placeholder={t("docs.find.placeholder")}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onKeyDown}
        aria-label={t("docs.find.open")}
      />
      <span className="min-w-16 text-xs text-ink-muted" data-testid="find-counter">
        {counterText(query, current, count, t("docs.find.noMatch"))}
      </span>
      <button type="button" className={ICON_BUTTON_CLASS} title={t("docs.find.prev")} aria-label={t("docs.find.prev")} onClick={() => step(previousMatch)} disabled={count === 0}>
        <Icon name="arrowUp" className="h-4 w-4" />
      </button>
      <button type="button" className={ICON_BUTTON_CLASS} title={t("docs.find.next")} aria-label={t("docs.find.next")} onClick={() => step(nextMatch)} disabled={count === 0}>
        <Icon name="arrowDown" className="h-4 w-4" />
      </button>
      <button type="button" className={ICON_BUTTON_CLASS} title={t("common.close")} aria-label={t("common.close")} onClick={close}>
        <Icon name="close" className="h-4 w-4" />
      </button>
    </div>
  );
}
