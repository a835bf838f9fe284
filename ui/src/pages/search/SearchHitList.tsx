// The files a search found, each with its first few matching lines.
import { memo, useEffect, useState } from "react";
import { useTranslate } from "../../i18n/I18nProvider";
import type { SearchHit } from "../../lib/commands/search";
import { HighlightedText } from "./HighlightedText";

/** Matches shown under each file; the rest are only counted. */
export const MATCHES_SHOWN = 3;

/** Hits drawn with the result, then added per frame, so no single frame holds up typing. */
export const FIRST_HITS = 10;
export const HITS_PER_FRAME = 20;

/** How many of `hits` to draw: a first batch at once, the rest grown frame by frame. */
function useGrowingCount(hits: SearchHit[]): number {
  const [drawn, setDrawn] = useState({ hits, count: FIRST_HITS });
  const current = drawn.hits === hits ? drawn : { hits, count: FIRST_HITS };
  if (current !== drawn) setDrawn(current);
  useEffect(() => {
    if (current.count >= hits.length) return;
    const frame = requestAnimationFrame(() =>
      setDrawn((before) => (before.hits === hits ? { hits, count: before.count + HITS_PER_FRAME } : before)),
    );
    return () => cancelAnimationFrame(frame);
  }, [current.count, hits]);
  return Math.min(current.count, hits.length);
}

interface SearchHitListProps {
  hits: SearchHit[];
  keyword: string;
  onOpen(hit: SearchHit): void;
}

// Memoised: each frame that grows the list draws only the hits it adds, not every hit before them.
const HitButton = memo(function HitButton({ hit, keyword, onOpen }: { hit: SearchHit; keyword: string; onOpen(hit: SearchHit): void }) {
  const t = useTranslate();
  const hidden = hit.matches.length - MATCHES_SHOWN;
  return (
    <li>
      <button
        type="button"
        title={hit.relativePath}
        onClick={() => onOpen(hit)}
        className="block w-full rounded-md px-2 py-1.5 text-left hover:bg-canvas"
        data-testid="search-hit"
      >
        <div className="truncate text-[13px] font-medium text-ink">
          <HighlightedText text={hit.name} keyword={keyword} />
        </div>
        {hit.matches.slice(0, MATCHES_SHOWN).map((match, index) => (
          <div key={index} className="truncate text-xs text-ink-muted">
            {match.line !== null && <span className="mr-1.5 font-mono text-[11px] text-ink-muted/80">L{match.line}</span>}
            <HighlightedText text={match.snippet} keyword={keyword} />
          </div>
        ))}
        {hidden > 0 && <div className="text-[11px] text-ink-muted/80">{t("search.moreMatches", { count: hidden })}</div>}
      </button>
    </li>
  );
});

// Memoised so that typing in the input, which redraws the panel, leaves a long list alone.
export const SearchHitList = memo(function SearchHitList({ hits, keyword, onOpen }: SearchHitListProps) {
  const t = useTranslate();
  const count = useGrowingCount(hits);
  return (
    <section aria-label={t("search.hitCount", { count: hits.length })}>
      <div className="px-2 pb-1 text-[11px] text-ink-muted">{t("search.hitCount", { count: hits.length })}</div>
      <ul className="space-y-0.5">
        {hits.slice(0, count).map((hit) => (
          <HitButton key={hit.path} hit={hit} keyword={keyword} onOpen={onOpen} />
        ))}
      </ul>
    </section>
  );
});
