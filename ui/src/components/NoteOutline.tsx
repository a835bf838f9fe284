// The pieces of a note's side panel that every view of a note shares: its headings as buttons
// that scroll to them, and its front-matter fields.
import { useTranslate } from "../i18n/I18nProvider";
import { frontMatterValueText, type FrontMatterValue } from "../markdown/frontMatter";
import type { OutlineEntry } from "../markdown/outline";

/** The headings, indented by level; a click hands the heading's slug to `onPick`. */
export function OutlineButtons({ headings, onPick }: { headings: OutlineEntry[]; onPick(slug: string): void }) {
  const t = useTranslate();
  return headings.map((entry, index) => (
    <button
      key={`${entry.slug}:${index}`}
      type="button"
      className="block w-full truncate py-1 pr-3 text-left text-sm text-ink hover:bg-canvas"
      style={{ paddingLeft: (entry.level - 1) * 14 + 12 }}
      onClick={() => onPick(entry.slug)}
    >
      {entry.text || t("docs.emptyHeading")}
    </button>
  ));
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
