// The table of one page of shared documents. A document's name saves the document when activated;
// it is a button, not a link, so that no click or key ever takes the window to the service.
import { useTranslate } from "../../i18n/I18nProvider";
import type { RepositoryRemoteView } from "../../lib/commands/repositoryRecords";
import { shareDocumentAddress, type ShareRow } from "./shareRows";
import type { ShareListState } from "./useShareList";

interface ShareTableProps {
  list: ShareListState;
  selected: ReadonlySet<number>;
  onSelect(selected: ReadonlySet<number>): void;
  saving: boolean;
  remote: Pick<RepositoryRemoteView, "baseUrl" | "projectId"> | null;
  onDownload(row: ShareRow): void;
  onAnnotate(row: ShareRow): void;
}

const CELL = "border-b border-hairline px-2 py-2 align-top";

export function ShareTable({ list, selected, onSelect, saving, remote, onDownload, onAnnotate }: ShareTableProps) {
  const t = useTranslate();
  const { rows } = list;
  const allSelected = rows.length > 0 && rows.every((row) => selected.has(row.id));
  const toggle = (id: number) => {
    const next = new Set(selected);
    if (!next.delete(id)) next.add(id);
    onSelect(next);
  };
  const notice = list.loading ? t("share.loading") : list.failed ? t("share.loadFailed") : rows.length === 0 ? t("share.empty") : null;
  return (
    <div className="overflow-x-auto rounded-md border border-hairline">
      <table className="w-full border-collapse text-sm">
        <thead className="bg-canvas text-left text-xs text-ink-muted">
          <tr>
            <th className={CELL}>
              <input
                type="checkbox"
                aria-label={t("share.selectAllOnPage")}
                title={t("share.selectAllOnPage")}
                checked={allSelected}
                onChange={() => onSelect(allSelected ? new Set() : new Set(rows.map((row) => row.id)))}
              />
            </th>
            {(["id", "name", "tags", "category", "description", "size", "uploader", "savedAt"] as const).map((column) => (
              <th key={column} className={`${CELL} ${column === "size" ? "text-right" : ""}`}>
                {t(`share.columns.${column}`)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row) => {
            const address = shareDocumentAddress(remote?.baseUrl ?? "", remote?.projectId ?? null, row.id);
            return (
              <tr key={row.id} className={selected.has(row.id) ? "bg-accent/10" : ""} data-doc-id={row.id}>
                <td className={CELL}>
                  <input
                    type="checkbox"
                    aria-label={t("share.selectRow", { name: row.name })}
                    checked={selected.has(row.id)}
                    onChange={() => toggle(row.id)}
                  />
                </td>
                <td className={CELL}>{row.id}</td>
                <td className={CELL}>
                  <button
                    type="button"
                    className="share-doc-name text-left text-accent-strong underline-offset-2 hover:underline disabled:cursor-wait disabled:opacity-60"
                    title={`${row.name}\n${address}`}
                    disabled={saving}
                    aria-busy={saving}
                    onClick={() => onDownload(row)}
                  >
                    {row.name}
                  </button>
                  {row.isPdf && (
                    <button
                      type="button"
                      className="share-annotate ml-2 rounded border border-hairline px-1.5 py-0.5 text-xs hover:bg-canvas"
                      title={t("share.annotateFor", { name: row.name })}
                      onClick={() => onAnnotate(row)}
                    >
                      {t("share.annotate")}
                    </button>
                  )}
                </td>
                <td className={CELL}>{row.tag}</td>
                <td className={`${CELL} text-accent-strong`}>{row.category}</td>
                <td className={`${CELL} max-w-[240px] truncate`} title={row.description}>
                  {row.description !== "" ? row.description : "-"}
                </td>
                <td className={`${CELL} text-right whitespace-nowrap`}>{row.size}</td>
                <td className={CELL}>{row.uploader}</td>
                <td className={`${CELL} whitespace-nowrap`}>{row.saveTime}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {notice !== null && <p className="px-3 py-6 text-center text-sm text-ink-muted">{notice}</p>}
    </div>
  );
}
