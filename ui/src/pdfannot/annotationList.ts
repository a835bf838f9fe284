// The side list of annotations: numbered entries with a filter; a click reveals and selects one.
import type { AnnotationRecord } from "./annotationStore";
import { DEFAULT_COLOR } from "./annotationLayer";
import { KIND_NAMES, annotationTitle } from "./geometry";

const ICONS: Record<string, string> = { highlight: "▬", underline: "▁", ink: "✎", note: "" };

export interface ListEntry {
  record: AnnotationRecord;
  number: number;
}

/** The entries whose title holds the filter (trimmed, case ignored), in numbering order. */
export function filterEntries(entries: readonly ListEntry[], filter: string): ListEntry[] {
  const wanted = filter.trim().toLowerCase();
  if (wanted === "") return [...entries];
  return entries.filter((entry) => annotationTitle(entry.record).toLowerCase().includes(wanted));
}

export function countLine(total: number, shown: number, filtering: boolean): string {
  if (total === 0) return "";
  if (!filtering) return `共 ${total} 条批注`;
  return shown === 0 ? "匹配 0 条" : `匹配 ${shown} / 共 ${total} 条`;
}

export function renderList(
  host: HTMLUListElement,
  countHost: HTMLElement,
  entries: readonly ListEntry[],
  filter: string,
  selectedId: string | null,
  onPick: (record: AnnotationRecord) => void,
): void {
  const scroll = host.scrollTop;
  const shown = filterEntries(entries, filter);
  const filtering = filter.trim() !== "";
  countHost.textContent = countLine(entries.length, shown.length, filtering);
  host.replaceChildren();
  if (shown.length === 0) {
    const empty = document.createElement("li");
    empty.className = "empty";
    empty.textContent = entries.length === 0 ? "暂无批注" : "无匹配批注";
    host.append(empty);
  }
  for (const { record, number } of shown) {
    const item = document.createElement("li");
    item.className = record.id === selectedId ? "entry selected" : "entry";
    item.dataset.annotId = record.id;
    const badge = document.createElement("span");
    badge.className = "number";
    badge.textContent = String(number);
    const icon = document.createElement("span");
    icon.className = "icon";
    icon.textContent = ICONS[record.type] ?? "";
    icon.style.color = typeof record.color === "string" && record.color !== "" ? record.color : DEFAULT_COLOR;
    const title = document.createElement("span");
    title.className = "title";
    title.textContent = annotationTitle(record);
    const meta = document.createElement("span");
    meta.className = "meta";
    meta.textContent = `第 ${record.page} 页 · ${KIND_NAMES[record.type] ?? record.type}`;
    item.append(badge, icon, title, meta);
    item.addEventListener("click", () => onPick(record));
    host.append(item);
  }
  host.scrollTop = scroll;
}
