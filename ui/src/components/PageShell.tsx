import type { ReactNode } from "react";

interface PageShellProps {
  title: ReactNode;
  description?: ReactNode;
  /** Up to 1600 px wide instead of 1024 px. */
  wide?: boolean;
  /** As high as the page area, the content taking the height the header leaves. */
  fill?: boolean;
  children?: ReactNode;
}

/** The frame of a page: centred, titled, its text selectable. */
export function PageShell({ title, description, wide, fill, children }: PageShellProps) {
  return (
    <div className={`selectable mx-auto w-full p-8 ${wide ? "max-w-[1600px]" : "max-w-[1024px]"} ${fill ? "flex h-full flex-col" : ""}`}>
      <header className="border-b border-hairline pb-4">
        <h1 className="text-2xl font-semibold tracking-tight text-ink">{title}</h1>
        {description && <p className="mt-1 text-sm text-ink-muted">{description}</p>}
      </header>
      <div className={fill ? "mt-6 flex min-h-0 flex-1 flex-col" : "mt-6"}>{children}</div>
    </div>
  );
}
