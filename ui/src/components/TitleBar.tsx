// The drawn title bar of the frameless window: panel toggles, title, window buttons. Dragging
// the bar or its title moves the window; the buttons do not.
import { useEffect, useRef, useState } from "react";
import { currentWindow, DRAG_REGION_ATTRIBUTE, isDesktopShell } from "../shell/bridge";
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "./Icon";
import type { IconRole } from "./icons";

export interface PanelToggle {
  collapsed: boolean;
  toggle(): void;
  expandLabel: string;
  collapseLabel: string;
}

interface TitleBarProps {
  title?: string;
  onMaximizedChange?(maximized: boolean): void;
  leftToggle?: PanelToggle;
  rightToggle?: PanelToggle;
}

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

function PanelToggleButton({ toggle, icon }: { toggle: PanelToggle; icon: IconRole }) {
  const shown = !toggle.collapsed;
  const label = shown ? toggle.collapseLabel : toggle.expandLabel;
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={shown}
      onClick={toggle.toggle}
      className={`flex h-7 w-7 items-center justify-center rounded-md transition-colors ${
        shown ? "bg-shell-raised text-accent shadow-sm" : "text-shell-muted hover:bg-shell-raised hover:text-shell-fg"
      }`}
    >
      <Icon name={icon} className="h-4 w-4" />
    </button>
  );
}

function WindowButton({ icon, label, onClick, danger }: { icon: IconRole; label: string; onClick(): void; danger?: boolean }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      className={`flex h-9 w-9 items-center justify-center text-shell-muted transition-colors ${
        danger ? "hover:bg-red-600 hover:text-white" : "hover:bg-shell-raised hover:text-shell-fg"
      }`}
    >
      <Icon name={icon} className="h-3.5 w-3.5" />
    </button>
  );
}

const ignoreFailure = (operation: () => Promise<unknown>) => () => void operation().catch(() => {});

export function TitleBar({ title, onMaximizedChange, leftToggle, rightToggle }: TitleBarProps) {
  const t = useTranslate();
  const [maximized, setMaximized] = useState(false);
  const reportRef = useRef(onMaximizedChange);
  reportRef.current = onMaximizedChange;

  // Asks once on mount and again after every resize whether the window is maximized.
  useEffect(() => {
    if (!isDesktopShell()) return;
    let active = true;
    let stop: (() => void) | undefined;
    const report = () =>
      currentWindow
        .isMaximized()
        .then((value) => {
          if (!active) return;
          setMaximized(value);
          reportRef.current?.(value);
        })
        .catch(() => {});
    report();
    currentWindow
      .onResized(report)
      .then((unlisten) => (active ? (stop = unlisten) : unlisten()))
      .catch(() => {});
    return () => {
      active = false;
      stop?.();
    };
  }, []);

  return (
    <header {...dragRegion} className="flex h-9 shrink-0 items-center border-b border-shell-line bg-shell text-shell-fg">
      <div {...dragRegion} className="flex w-12 shrink-0 justify-center">
        {leftToggle && <PanelToggleButton toggle={leftToggle} icon="panelLeft" />}
      </div>
      <div {...dragRegion} className="min-w-0 flex-1 truncate text-center text-[13px] font-medium tracking-wide">
        {title ?? t("appName")}
      </div>
      <div className="flex shrink-0 items-center">
        {rightToggle && (
          <div className="mr-2">
            <PanelToggleButton toggle={rightToggle} icon="panel" />
          </div>
        )}
        <WindowButton icon="minus" label={t("window.minimize")} onClick={ignoreFailure(currentWindow.minimize)} />
        <WindowButton
          icon={maximized ? "restore" : "square"}
          label={maximized ? t("window.restore") : t("window.maximize")}
          onClick={ignoreFailure(currentWindow.toggleMaximize)}
        />
        <WindowButton icon="close" label={t("window.close")} onClick={ignoreFailure(currentWindow.close)} danger />
      </div>
    </header>
  );
}
