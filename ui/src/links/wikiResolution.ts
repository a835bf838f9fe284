// Which note a wiki link names in a vault, decided as the vault's link graph decides it, so that a
// link opens the note the graph draws it to. Over the vault's notes in path order, with texts
// compared lower-cased: the target as a path (with ".md" added, then as written); else the notes
// whose file name without extension is the target's, the first whose folder ends with the
// target's folder when it names one, else the first; else the first note whose path ends with
// "/<target>.md".

/** "/" separators, no repeated "/", no trailing "/" (a lone "/" stays). */
function normalizeSlashes(text: string): string {
  const single = text.replace(/\\/g, "/").replace(/\/{2,}/g, "/");
  return single.length > 1 && single.endsWith("/") ? single.slice(0, -1) : single;
}

/** The last segment without its extension (a leading dot is no extension). */
function fileStem(text: string): string {
  const normalized = normalizeSlashes(text);
  const name = normalized.slice(normalized.lastIndexOf("/") + 1);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** Everything before the last segment: "" without a folder, "/" for a top-level absolute path. */
function parentFolder(text: string): string {
  const normalized = normalizeSlashes(text);
  const slash = normalized.lastIndexOf("/");
  if (slash < 0) return "";
  return slash === 0 ? "/" : normalized.slice(0, slash);
}

/**
 * The wiki-link target a link is resolved by: the part before "#", trimmed, without a ".md" or
 * ".markdown" extension.
 */
export function wikiLinkTarget(written: string): string {
  return written.split("#", 1)[0].trim().replace(/\.(md|markdown)$/i, "");
}

/** The path (as listed) of the note `target` names among `notePaths`, or null when none does. */
export function resolveWikiTarget(target: string, notePaths: readonly string[]): string | null {
  if (target === "") return null;
  const lowerPaths = notePaths.map((path) => path.toLowerCase());
  const firstWithPath = new Map<string, number>();
  lowerPaths.forEach((path, index) => {
    if (!firstWithPath.has(path)) firstWithPath.set(path, index);
  });
  const lowerTarget = target.toLowerCase();
  const direct = firstWithPath.get(`${lowerTarget}.md`) ?? firstWithPath.get(lowerTarget);
  if (direct !== undefined) return notePaths[direct];

  const stem = fileStem(lowerTarget);
  const sameStem = lowerPaths.flatMap((path, index) => (fileStem(path) === stem ? [index] : []));
  if (sameStem.length > 0) {
    const hint = parentFolder(lowerTarget);
    const hinted = hint === "" ? undefined : sameStem.find((index) => parentFolder(lowerPaths[index]).endsWith(hint));
    return notePaths[hinted ?? sameStem[0]];
  }
  const suffix = `/${lowerTarget}.md`;
  const bySuffix = lowerPaths.find((path) => path.endsWith(suffix));
  return bySuffix === undefined ? null : notePaths[firstWithPath.get(bySuffix)!];
}
