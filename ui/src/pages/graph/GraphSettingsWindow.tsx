// The floating settings window over the graph: filters, appearance and forces in collapsible
// sections, moved by dragging its header.
import { useLayoutEffect, useRef, useState, type PointerEvent, type ReactNode, type RefObject } from "react";
import { Icon } from "../../components/Icon";
import { Switch } from "../../components/controls";
import { useTranslate } from "../../i18n/I18nProvider";
import { APPEARANCE_RANGES, FORCE_RANGES, type GraphForces, type GraphSection, type OptionRange } from "./graphOptions";
import { useGraphOptionsStore } from "./graphOptionsStore";
import { useDebouncedKeyword } from "./useDebouncedKeyword";
import { draggedAnchor, shownPosition, type Size } from "./windowPosition";

export interface GraphSettingsWindowProps {
  /** The element the window floats in; its size bounds the window. */
  containerRef: RefObject<HTMLElement | null>;
  /** Distance from the container's right edge and top until the user moves the window. */
  initialX?: number;
  initialY?: number;
}

const APPEARANCE_SLIDERS: Array<[keyof typeof APPEARANCE_RANGES, string]> = [
  ["nodeSizeBase", "graph.settings.nodeSize"],
  ["linkWidthScale", "graph.settings.linkWidth"],
];
const FORCE_SLIDERS: Array<[keyof GraphForces, string]> = [
  ["gravity", "graph.settings.gravity"],
  ["repulsion", "graph.settings.repulsion"],
  ["linkDistance", "graph.settings.linkDistance"],
  ["linkStrength", "graph.settings.linkStrength"],
];

const sizeOf = (element: HTMLElement | null): Size => ({ width: element?.clientWidth ?? 0, height: element?.clientHeight ?? 0 });

/** Follows the sizes of the container and the window. */
function useSizes(containerRef: RefObject<HTMLElement | null>, windowRef: RefObject<HTMLElement | null>) {
  const [sizes, setSizes] = useState({ container: sizeOf(null), window: sizeOf(null) });
  useLayoutEffect(() => {
    const measure = () => setSizes({ container: sizeOf(containerRef.current), window: sizeOf(windowRef.current) });
    measure();
    const observer = new ResizeObserver(measure);
    if (containerRef.current) observer.observe(containerRef.current);
    if (windowRef.current) observer.observe(windowRef.current);
    return () => observer.disconnect();
  }, [containerRef, windowRef]);
  return sizes;
}

export function GraphSettingsWindow({ containerRef, initialX = 16, initialY = 16 }: GraphSettingsWindowProps) {
  const t = useTranslate();
  const windowRef = useRef<HTMLDivElement>(null);
  const options = useGraphOptionsStore();
  const sizes = useSizes(containerRef, windowRef);
  const grab = useRef<{ x: number; y: number } | null>(null);
  const [dragAnchor, setDragAnchor] = useState<{ right: number; top: number } | null>(null);
  const [keyword, setKeyword] = useDebouncedKeyword(options.filter.keyword, (next) => useGraphOptionsStore.getState().setFilter({ keyword: next }));

  const anchor = dragAnchor ?? options.window.anchor ?? { right: initialX, top: initialY };
  const position = shownPosition(anchor, sizes.container, sizes.window);

  const pointerInContainer = (event: PointerEvent) => {
    const bounds = containerRef.current?.getBoundingClientRect();
    return { x: event.clientX - (bounds?.left ?? 0), y: event.clientY - (bounds?.top ?? 0) };
  };
  const startDrag = (event: PointerEvent<HTMLElement>) => {
    if ((event.target as HTMLElement).closest("button")) return;
    const pointer = pointerInContainer(event);
    grab.current = { x: pointer.x - position.x, y: pointer.y - position.y };
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const drag = (event: PointerEvent<HTMLElement>) => {
    if (!grab.current) return;
    setDragAnchor(draggedAnchor(pointerInContainer(event), grab.current, sizes.container, sizes.window));
  };
  const endDrag = (event: PointerEvent<HTMLElement>) => {
    if (!grab.current) return;
    grab.current = null;
    event.currentTarget.releasePointerCapture(event.pointerId);
    if (dragAnchor) options.setWindow({ anchor: dragAnchor });
    setDragAnchor(null);
  };

  const section = (name: GraphSection, title: string, children: ReactNode) => (
    <SettingsSection title={title} expanded={options.window.sections[name]} onToggle={() => options.toggleSection(name)}>
      {children}
    </SettingsSection>
  );

  return (
    <div
      ref={windowRef}
      role="dialog"
      aria-label={t("graph.settings.title")}
      data-testid="graph-settings-window"
      className="absolute z-10 flex max-h-[calc(100%-32px)] w-[15rem] flex-col overflow-hidden rounded-lg border border-hairline bg-surface/95 text-sm text-ink shadow-lg"
      style={{ left: position.x, top: position.y }}
    >
      <header
        className="cursor-move border-b border-hairline px-3 py-2 font-medium select-none"
        onPointerDown={startDrag}
        onPointerMove={drag}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      >
        {t("graph.settings.title")}
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {section(
          "filter",
          t("graph.settings.filter"),
          <>
            <input
              type="search"
              value={keyword}
              onChange={(event) => setKeyword(event.target.value)}
              placeholder={t("graph.settings.searchPlaceholder")}
              aria-label={t("graph.settings.searchLabel")}
              className="w-full rounded-md border border-hairline bg-canvas px-2 py-1 text-sm outline-none focus:border-accent"
            />
            <ToggleRow label={t("graph.settings.tag")} checked={options.filter.tag} onChange={(tag) => options.setFilter({ tag })} />
            <ToggleRow
              label={t("graph.settings.createdNotesOnly")}
              checked={!options.filter.broken}
              onChange={(createdOnly) => options.setFilter({ broken: !createdOnly })}
            />
            <ToggleRow label={t("graph.settings.orphanFiles")} checked={options.filter.orphans} onChange={(orphans) => options.setFilter({ orphans })} />
          </>,
        )}
        {section(
          "appearance",
          t("graph.settings.appearance"),
          <>
            <ToggleRow label={t("graph.settings.arrows")} checked={options.appearance.arrows} onChange={(arrows) => options.setAppearance({ arrows })} />
            {APPEARANCE_SLIDERS.map(([key, labelKey]) => (
              <Slider
                key={key}
                label={t(labelKey)}
                range={APPEARANCE_RANGES[key]}
                value={options.appearance[key]}
                onChange={(value) => options.setAppearance({ [key]: value })}
              />
            ))}
          </>,
        )}
        {section(
          "forces",
          t("graph.settings.forces"),
          <>
            {FORCE_SLIDERS.map(([key, labelKey]) => (
              <Slider
                key={key}
                label={t(labelKey)}
                range={FORCE_RANGES[key]}
                value={options.forces[key]}
                onChange={(value) => options.setForces({ [key]: value })}
              />
            ))}
          </>,
        )}
      </div>
    </div>
  );
}

function SettingsSection({ title, expanded, onToggle, children }: { title: string; expanded: boolean; onToggle(): void; children: ReactNode }) {
  const t = useTranslate();
  return (
    <section className="border-b border-hairline px-3 py-2 last:border-b-0">
      <div className="flex items-center justify-between">
        <h3 className="text-xs font-semibold tracking-wide text-ink-muted uppercase">{title}</h3>
        <button
          type="button"
          onClick={onToggle}
          aria-expanded={expanded}
          aria-label={t(expanded ? "graph.settings.collapse" : "graph.settings.expand", { title })}
          className="rounded p-0.5 text-ink-muted hover:bg-canvas hover:text-ink"
        >
          <Icon name={expanded ? "chevronDown" : "chevronRight"} className="h-4 w-4" />
        </button>
      </div>
      {expanded && <div className="mt-2 flex flex-col gap-2">{children}</div>}
    </section>
  );
}

function ToggleRow({ label, checked, onChange }: { label: string; checked: boolean; onChange(checked: boolean): void }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <span>{label}</span>
      <Switch checked={checked} onChange={onChange} label={label} />
    </div>
  );
}

/** A range input that steps by one fiftieth of its range. */
function Slider({ label, range, value, onChange }: { label: string; range: OptionRange; value: number; onChange(value: number): void }) {
  return (
    <label className="flex flex-col gap-0.5">
      <span>{label}</span>
      <input
        type="range"
        min={range.min}
        max={range.max}
        step={(range.max - range.min) / 50}
        value={value}
        aria-label={label}
        onChange={(event) => onChange(Number(event.target.value))}
        className="w-full accent-accent-strong"
      />
    </label>
  );
}
