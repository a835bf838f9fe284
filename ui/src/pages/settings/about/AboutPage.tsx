// The about page: the version with its build tag, the update check with its preferences, and a
// short product section with a link to the web site.
import { useTranslate } from "../../../i18n/I18nProvider";
import { Icon } from "../../../components/Icon";
import { openUpdatePageUrl, UPDATE_PAGE_HOSTS } from "../../../lib/commands/update";
import { useBackendStatusStore } from "../../../stores/backendStatusStore";
import { useUpdateStore } from "../../../stores/updateStore";
import { BUTTON_CLASS, PRIMARY_BUTTON_CLASS } from "../../../components/controls";
import { formatLocalTime } from "./formatLocalTime";

/** Two blanks, the source revision and the build date, shown after the version label. */
export const BUILD_TAG: string = __BUILD_TAG__;

/** The product's web site: on the first allowed host, so the opener's check lets it through. */
export const PRODUCT_SITE_URL = `https://${UPDATE_PAGE_HOSTS[0] ?? ""}`;

/** The back end's version with a "v" in front, or "-" while it has not answered. */
export function shownVersion(version: string | undefined): string {
  if (!version) return "-";
  return version.startsWith("v") ? version : `v${version}`;
}

export function AboutPage() {
  const t = useTranslate();
  const version = useBackendStatusStore((state) => state.info?.version);
  return (
    <div className="flex flex-col gap-5">
      <div className="flex items-center justify-between gap-4 rounded-xl border border-hairline bg-surface px-5 py-4">
        <span className="whitespace-pre-wrap text-sm text-ink">
          {t("settings.about.version")} {BUILD_TAG}
        </span>
        <span className="font-mono text-sm text-ink">{shownVersion(version)}</span>
      </div>
      <UpdatePanel />
      <section className="rounded-xl border border-hairline bg-surface p-5">
        <h2 className="text-base font-semibold text-ink">{t("settings.about.projectName")}</h2>
        <p className="mt-1 text-sm text-ink-muted">
          {t("settings.about.projectIntro")}
          <button
            type="button"
            className="text-accent-strong underline-offset-2 hover:underline"
            onClick={() => void openUpdatePageUrl(PRODUCT_SITE_URL).catch(() => {})}
          >
            {PRODUCT_SITE_URL}
          </button>
        </p>
      </section>
    </div>
  );
}

function UpdatePanel() {
  const t = useTranslate();
  const autoCheck = useUpdateStore((state) => state.autoCheck);
  const lastCheckedAt = useUpdateStore((state) => state.lastCheckedAt);
  const lastResult = useUpdateStore((state) => state.lastResult);
  const checking = useUpdateStore((state) => state.checking);
  const error = useUpdateStore((state) => state.error);
  const { setAutoCheck, check, openUpdatePage } = useUpdateStore.getState();

  return (
    <section className="rounded-xl border border-hairline bg-surface p-5">
      <div className="flex items-start gap-4">
        <div className="min-w-0 flex-1">
          <h2 className="text-base font-semibold text-ink">{t("settings.about.updateCheck")}</h2>
          <p className="mt-0.5 text-sm text-ink-muted">
            {lastCheckedAt
              ? t("settings.about.lastCheckedAt", { time: formatLocalTime(lastCheckedAt) })
              : t("settings.about.lastCheckedNever")}
          </p>
        </div>
        <button type="button" className={BUTTON_CLASS} disabled={checking} onClick={() => void check(true)}>
          <Icon name={checking ? "spinner" : "refresh"} className={`h-4 w-4 ${checking ? "animate-spin" : ""}`} />
          {t(checking ? "settings.about.checking" : "settings.about.checkNow")}
        </button>
      </div>
      <label className="mt-4 flex items-center gap-2 text-sm text-ink">
        <input type="checkbox" checked={autoCheck} onChange={(event) => setAutoCheck(event.target.checked)} />
        {t("settings.about.autoCheckUpdate")}
      </label>
      {error && <p className="mt-3 break-words text-sm text-red-600 dark:text-red-400">{t("settings.about.checkFailed", { error })}</p>}
      {lastResult && !lastResult.hasUpdate && (
        <p className="mt-3 flex items-center gap-2 text-sm text-green-600 dark:text-green-400">
          <Icon name="check" className="h-4 w-4" />
          {t("settings.about.upToDate")}
        </p>
      )}
      {lastResult?.hasUpdate && (
        <div className="mt-3 flex flex-wrap items-center gap-x-4 gap-y-2 rounded-lg border border-accent/40 bg-accent/10 px-4 py-3">
          <div className="min-w-0 flex-1">
            <p className="text-sm font-medium text-ink">{t("settings.about.updateAvailable", { version: lastResult.latestVersion })}</p>
            {lastResult.pubDate && (
              <p className="text-xs text-ink-muted">{t("settings.about.publishedAt", { date: formatLocalTime(lastResult.pubDate) })}</p>
            )}
          </div>
          <button type="button" className={PRIMARY_BUTTON_CLASS} onClick={() => void openUpdatePage()}>
            {t("settings.about.openUpdatePage")}
          </button>
        </div>
      )}
    </section>
  );
}
