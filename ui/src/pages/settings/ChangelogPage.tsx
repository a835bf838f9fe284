// The releases, newest first. Their texts are shown as written, in every locale.

export interface Release {
  version: string;
  date: string;
  items: readonly string[];
}

export const CHANGELOG: readonly Release[] = [
  {
    version: "v0.1.0",
    date: "2026-11",
    items: [
      "实现 markdown 文件编辑、查看、pdf 文件导出等。",
      "实现思维导图创建、查看、导入、导出等。",
      "实现基于 markdown 文件内容分析的知识图谱功能。",
      "实现本地目录、远程知识库两种知识库模式。",
    ],
  },
];

export function ChangelogPage() {
  return (
    <div className="flex flex-col gap-4">
      {CHANGELOG.map((release) => (
        <article key={release.version} className="rounded-xl border border-hairline bg-surface p-5">
          <header className="flex items-center gap-3">
            <span className="rounded-md bg-accent/15 px-2 py-0.5 font-mono text-sm font-medium text-accent-strong">{release.version}</span>
            <span className="text-sm text-ink-muted">{release.date}</span>
          </header>
          <ul className="mt-3 list-disc space-y-1 pl-5 text-sm text-ink">
            {release.items.map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
        </article>
      ))}
    </div>
  );
}
