// The pieces of a note's side panel that every view of a note shares: its headings as buttons
// that scroll to them, and its front-matter fields.
import { useTranslate } from "../i18n/I18nProvider";
import { frontMatterValueText, type FrontMatterValue } from "../markdown/frontMatter";
import type { OutlineEntry } from "../markdown/outline";
import { RowWindowRows, useRowWindow } from "./rowWindow";

const ROW_HEIGHT = 28;
const OVERSCAN = 20;

/**
 * The headings, indented by level, in a box of their own that scrolls (sized by `className`); a
 * click hands the heading's slug to `onPick`. A long note has thousands of headings: only those
 * scrolled to are drawn.
 */
export function OutlineList({ headings, onPick, className }: { headings: OutlineEntry[]; onPick(slug: string): void; className: string }) {
  const t = useTranslate();
  const { ref, onScroll, first, last } = useRowWindow(headings.length, ROW_HEIGHT, OVERSCAN);
  return (
    <div ref={ref} className={`overflow-y-auto ${className}`} onScroll={onScroll}>
      <RowWindowRows count={headings.length} rowHeight={ROW_HEIGHT} first={first}>
        {headings.slice(first, last).map((entry, offset) => (
          <button
            key={first + offset}
            type="button"
            className="block w-full truncate pr-3 text-left text-sm text-ink hover:bg-canvas"
            style={{ height: ROW_HEIGHT, paddingLeft: (entry.level - 1) * 14 + 12 }}
            onClick={() => onPick(entry.slug)}
          >
            {entry.text || t("docs.emptyHeading")}
          </button>
        ))}
      </RowWindowRows>
    </div>
  );
}

/** The front-matter fields as a list of names and values (lists joined with ", "). */
export function FrontMatterFields({ fields }: { fields: Array<[string, FrontMatterValue]> }) {
  return (
    <dl className="space-y-1">
      {fields.map(([key, value]) => (
        <div key={key} className="flex gap-2">
          <dt className="shrink-0 text-ink-muted">{key}</dt>
          <dd className="min-w-0 break-words">{frontMatterValueText(value)}</dd>
        </div>
      ))}
    </dl>
  );
}
