// The 48 px navigation rail: page entries on top, the repository kind, settings and the
// repository switcher at the bottom.
import { NavLink } from "react-router";
import { useTranslate } from "../i18n/I18nProvider";
import { Icon } from "../components/Icon";
import type { IconRole } from "../components/icons";
import { isInEdition } from "../common/edition";
import { NAV_ITEMS } from "./navItems";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { currentCapabilities, currentRepositoryKind } from "../stores/dataSourceSelectors";
import { RepositorySwitcher } from "./RepositorySwitcher";

function RailLink({ to, label, icon, end }: { to: string; label: string; icon: IconRole; end?: boolean }) {
  return (
    <NavLink
      to={to}
      end={end}
      title={label}
      aria-label={label}
      className={({ isActive }) =>
        `relative flex h-9 w-9 items-center justify-center rounded-lg transition-colors ${
          isActive ? "bg-shell-raised text-accent shadow-sm" : "text-shell-muted hover:bg-shell-raised hover:text-shell-fg"
        }`
      }
    >
      {({ isActive }) => (
        <>
          {isActive && <span className="absolute -left-1.5 top-1/2 h-5 w-[3px] -translate-y-1/2 rounded-full bg-accent" />}
          <Icon name={icon} />
        </>
      )}
    </NavLink>
  );
}

export function NavRail() {
  const t = useTranslate();
  const remote = useDataSourceStore((state) => currentRepositoryKind(state) === "remote");
  const canShare = useDataSourceStore((state) => currentCapabilities(state).share);
  const items = NAV_ITEMS.filter((item) => !item.hidden && (!item.onlineOnly || canShare) && isInEdition(item));

  return (
    <nav className="flex w-12 shrink-0 flex-col items-center justify-between border-r border-shell-line bg-shell py-2">
      <div className="flex flex-col items-center gap-1.5">
        {items.map((item) => (
          <RailLink key={item.to} to={item.to} end={item.to === "/"} label={t(item.labelKey)} icon={item.icon} />
        ))}
      </div>
      <div className="flex flex-col items-center gap-1.5">
        <span
          title={t(remote ? "status.remoteRepoHint" : "status.localRepoHint")}
          className={`rounded px-1 text-[10px] font-medium leading-4 ${
            remote ? "bg-accent/15 text-accent-strong" : "bg-shell-line/70 text-shell-muted"
          }`}
        >
          {t(remote ? "status.repoOnline" : "status.repoOffline")}
        </span>
        <RailLink to="/settings" label={t("nav.settings")} icon="settings" />
        <RepositorySwitcher />
      </div>
    </nav>
  );
}
