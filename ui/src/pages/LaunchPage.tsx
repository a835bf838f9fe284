// The launch page at "#open", outside the frame. Its buttons carry no action yet and the recent
// list shows fixed sample projects.
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "../components/Icon";

const SAMPLE_RECENT = [
  { name: "个人笔记库", path: "/home/user/notes" },
  { name: "产品文档", path: "/home/user/work/product-docs" },
];

export function LaunchPage() {
  const t = useTranslate();
  return (
    <div className="flex h-full items-center justify-center bg-surface text-ink">
      <div className="w-full max-w-md px-8">
        <h1 className="text-3xl font-semibold tracking-tight">{t("appName")}</h1>
        <p className="mt-2 text-sm text-ink-muted">{t("open.subtitle")}</p>
        <div className="mt-8 flex gap-3">
          <button type="button" className="flex flex-1 items-center justify-center gap-2 rounded-lg bg-accent-strong px-4 py-2.5 text-sm font-medium text-white shadow-sm">
            <Icon name="plus" className="h-4 w-4" />
            {t("open.create")}
          </button>
          <button type="button" className="flex flex-1 items-center justify-center gap-2 rounded-lg border border-hairline px-4 py-2.5 text-sm font-medium">
            <Icon name="folder" className="h-4 w-4" />
            {t("open.open")}
          </button>
        </div>
        <h2 className="mt-10 flex items-center gap-2 text-xs font-semibold uppercase tracking-wider text-ink-muted">
          <Icon name="history" className="h-4 w-4" />
          {t("open.recent")}
        </h2>
        <ul className="mt-3 divide-y divide-hairline rounded-lg border border-hairline">
          {SAMPLE_RECENT.map((project) => (
            <li key={project.path} className="px-4 py-2.5">
              <div className="text-sm font-medium">{project.name}</div>
              <div className="truncate font-mono text-xs text-ink-muted">{project.path}</div>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
