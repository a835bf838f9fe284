// The right panel's content: the outline of the open note on the documents page (a placeholder
// elsewhere) and its properties: front-matter fields, outgoing links, backlinks.
import { useDeferredValue, useMemo, useState } from "react";
import { preferEditHandle } from "../../documents/documentHandles";
import { useTranslate } from "../../i18n/I18nProvider";
import { FrontMatterFields, OutlineList } from "../../components/NoteOutline";
import { parseFrontMatter } from "../../markdown/frontMatter";
import { isDocumentOpen, useDocumentStore } from "../../stores/documentStore";
import { useBacklinks } from "./backlinks";
import { linkLabel, outgoingLinks } from "./outgoingLinks";

const TAB = "flex-1 border-b-2 px-3 py-2 text-xs font-medium transition-colors";

function OutlineTab({ onDocuments }: { onDocuments: boolean }) {
  const t = useTranslate();
  const open = useDocumentStore(isDocumentOpen);
  const toc = useDocumentStore((state) => state.toc);
  if (!onDocuments || !open) {
    return (
      <div className="p-4 text-sm text-ink-muted">
        <ul className="space-y-1.5">
          {["structure", "empty", "attachments", "recentEdits"].map((key) => (
            <li key={key}>{t(`docs.outline.${key}`)}</li>
          ))}
        </ul>
        <p className="mt-4 text-xs">{t("docs.outlinePlaceholderNote")}</p>
      </div>
    );
  }
  if (toc.length === 0) {
    return (
      <p className="p-4 text-sm text-ink-muted">
        {t("docs.noHeadingsBefore")}
        <code className="rounded bg-inline-code-bg px-1">#</code>
        {t("docs.noHeadingsAfter")}
      </p>
    );
  }
  return (
    <nav className="h-full" data-testid="outline">
      <OutlineList headings={toc} onPick={(slug) => preferEditHandle()?.scrollToHeading?.(slug)} className="h-full py-2" />
    </nav>
  );
}

function PropertiesTab() {
  const t = useTranslate();
  const open = useDocumentStore(isDocumentOpen);
  const content = useDeferredValue(useDocumentStore((state) => state.content));
  const fields = useMemo(() => Object.entries(parseFrontMatter(content).data), [content]);
  const links = useMemo(() => outgoingLinks(content), [content]);
  const backlinks = useBacklinks() ?? [];
  const heading = "mt-4 mb-1.5 text-xs font-semibold uppercase tracking-wide text-ink-muted";
  return (
    <div className="p-4 text-sm" data-testid="properties">
      <h3 className={heading}>{t("docs.properties")}</h3>
      {!open ? (
        <p className="text-ink-muted">{t("docs.noDocumentShort")}</p>
      ) : fields.length === 0 ? (
        <p className="text-ink-muted">{t("docs.frontmatterMissing")}</p>
      ) : (
        <FrontMatterFields fields={fields} />
      )}
      <h3 className={heading}>{t("docs.outgoingLinks")}</h3>
      {links.length === 0 ? (
        <p className="text-ink-muted">{t("docs.noOutgoingLinks")}</p>
      ) : (
        <ul className="space-y-1" data-testid="outgoing-links">
          {links.map((target) => (
            <li key={target} className="truncate" title={target}>
              {linkLabel(target)}
            </li>
          ))}
        </ul>
      )}
      <h3 className={heading} data-testid="backlinks-heading">
        {t("docs.backlinks")} ({backlinks.length})
      </h3>
      {backlinks.length === 0 ? (
        <p className="text-ink-muted">{t("docs.noBacklinks")}</p>
      ) : (
        <ul className="space-y-1" data-testid="backlinks">
          {backlinks.map((source) => (
            <li key={source} className="truncate" title={source}>
              {linkLabel(source)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function DocumentSidePanel({ onDocuments }: { onDocuments: boolean }) {
  const t = useTranslate();
  const [tab, setTab] = useState<"outline" | "properties">("outline");
  const tabClass = (name: typeof tab) =>
    `${TAB} ${tab === name ? "border-accent-strong text-ink" : "border-transparent text-ink-muted hover:text-ink"}`;
  return (
    <div className="flex h-full flex-col">
      <div className="flex border-b border-hairline" role="tablist">
        <button type="button" role="tab" aria-selected={tab === "outline"} className={tabClass("outline")} onClick={() => setTab("outline")}>
          {t("docs.outlineTab")}
        </button>
        <button type="button" role="tab" aria-selected={tab === "properties"} className={tabClass("properties")} onClick={() => setTab("properties")}>
          {t("docs.properties")}
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">{tab === "outline" ? <OutlineTab onDocuments={onDocuments} /> : <PropertiesTab />}</div>
    </div>
  );
}
