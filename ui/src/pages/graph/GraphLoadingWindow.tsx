import { Icon } from "../../components/Icon";

export interface GraphLoadingWindowProps {
  text?: string;
  top?: number;
  right?: number;
}

/** A small floating box with a spinner, shown while the graph's data is on its way. */
export function GraphLoadingWindow({ text = "loading...", top = 16, right = 16 }: GraphLoadingWindowProps) {
  return (
    <div
      role="status"
      data-testid="graph-loading-window"
      className="absolute z-10 flex items-center gap-2 rounded-lg border border-hairline bg-surface px-3 py-2 text-sm text-ink-muted shadow"
      style={{ top, right }}
    >
      <Icon name="spinner" className="h-4 w-4 animate-spin" />
      <span>{text}</span>
    </div>
  );
}
