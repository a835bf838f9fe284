// Local paths of tree nodes: the tree knows paths relative to the repository's root, the file
// commands want them absolute, in the root's own separator.

function separatorOf(root: string): string {
  return root.includes("\\") ? "\\" : "/";
}

/** The root, without trailing separators, joined with the non-empty "/"-parts of `relativePath`. */
export function joinRootPath(root: string, relativePath: string): string {
  const base = root.trim().replace(/[\\/]+$/, "");
  const parts = relativePath.split("/").filter((part) => part !== "");
  return [base, ...parts].join(separatorOf(root));
}

/** The part of `path` below `root` with "/" separators; "" when it is the root or lies outside. */
export function relativeToRoot(root: string, path: string): string {
  const base = root.trim().replace(/[\\/]+$/, "");
  if (path === base || !path.startsWith(base)) return "";
  const rest = path.slice(base.length);
  if (!/^[\\/]/.test(rest)) return "";
  return rest.replace(/\\/g, "/").replace(/^\/+/, "");
}
