// The formatting row: the shared table's actions in their four groups, applied by the edit handle.
import { Fragment } from "react";
import { Icon } from "../../components/Icon";
import { preferEditHandle } from "../../documents/documentHandles";
import { useTranslate } from "../../i18n/I18nProvider";
import { FORMAT_GROUPS, type FormatAction } from "./formatActions";

const BUTTON =
  "inline-flex h-7 min-w-7 items-center justify-center rounded px-1.5 text-sm text-ink-muted transition-colors hover:bg-canvas hover:text-ink";

export function FormatRow() {
  const t = useTranslate();
  return (
    <div className="flex flex-wrap items-center gap-0.5 border-b border-hairline bg-surface px-3 py-1" role="toolbar" aria-label={t("docs.formatting")}>
      {FORMAT_GROUPS.map((group, index) => (
        <Fragment key={group[0].name}>
          {index > 0 && <span className="mx-1.5 h-4 w-px bg-hairline" aria-hidden="true" />}
          {group.map((action) => (
            <FormatButton key={action.name} action={action} title={t(`docs.format.${action.name}`)} />
          ))}
        </Fragment>
      ))}
    </div>
  );
}

function FormatButton({ action, title }: { action: FormatAction; title: string }) {
  return (
    <button
      type="button"
      className={BUTTON}
      title={title}
      aria-label={title}
      data-action={action.name}
      // Keeps the editor's selection: the button never takes the focus.
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => preferEditHandle()?.format?.(action.name)}
    >
      {action.icon ? <Icon name={action.icon} className="h-4 w-4" /> : <span className={action.name === "bold" ? "font-bold" : action.name === "italic" ? "italic" : action.name === "strike" ? "line-through" : ""}>{action.label}</span>}
    </button>
  );
}
