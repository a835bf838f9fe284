// The index page of the "llm" edition: the back end's status and what the app can do.
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "../components/Icon";
import type { IconRole } from "../components/icons";
import { PageShell } from "../components/PageShell";
import { useBackendStatusStore } from "../stores/backendStatusStore";

const CAPABILITIES: ReadonlyArray<{ id: string; icon: IconRole }> = [
  { id: "markdown", icon: "docs" },
  { id: "mindmap", icon: "mindmap" },
  { id: "graph", icon: "graph" },
  { id: "version", icon: "refresh" },
];

export function OverviewPage() {
  const t = useTranslate();
  const { status, info, lastPing, error } = useBackendStatusStore();
  const rows: Array<[string, string]> = [
    ["overview.connection", status],
    ["overview.app", info ? `${info.name} v${info.version}` : "—"],
    ["overview.runtime", info ? `${info.platform}/${info.arch}` : "—"],
    ["overview.ping", lastPing?.receivedAt ?? "—"],
  ];

  return (
    <PageShell title={t("nav.overview")} description={t("overview.description")}>
      <section className="rounded-xl border border-hairline bg-surface p-5">
        <h2 className="text-sm font-semibold">{t("overview.channelCheck")}</h2>
        <dl className="mt-3 grid grid-cols-[max-content_1fr] gap-x-6 gap-y-1.5 text-sm">
          {rows.map(([key, value]) => (
            <div key={key} className="contents">
              <dt className="text-ink-muted">{t(key)}</dt>
              <dd className="font-mono text-[13px]">{value}</dd>
            </div>
          ))}
        </dl>
        {lastPing && (
          <pre className="mt-4 rounded-md bg-code-bg px-3 py-2 font-mono text-xs text-ink-muted">{lastPing.message}</pre>
        )}
        {error && <div className="mt-4 rounded-md bg-error-bg px-3 py-2 text-sm text-red-600 dark:text-red-400">{error}</div>}
      </section>
      <section className="mt-6 grid gap-4 sm:grid-cols-2">
        {CAPABILITIES.map(({ id, icon }) => (
          <div key={id} className="flex gap-3 rounded-xl border border-hairline bg-surface p-4">
            <div className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-accent/15 text-accent-strong">
              <Icon name={icon} />
            </div>
            <div>
              <h3 className="text-sm font-semibold">{t(`overview.capabilities.${id}.title`)}</h3>
              <p className="mt-1 text-sm text-ink-muted">{t(`overview.capabilities.${id}.detail`)}</p>
            </div>
          </div>
        ))}
      </section>
    </PageShell>
  );
}
