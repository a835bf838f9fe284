// The heading a link asked for in a note that is still being opened. The documents page scrolls to
// it once that note's views are laid out; a note other than the one asked for, opened first,
// drops the request, so that it never scrolls a note opened later on its own.

let pending: { path: string; fragment: string } | null = null;

/** Whether two paths name the same note: slashes either way, any letter case. */
export function sameNotePath(a: string, b: string): boolean {
  const comparable = (path: string) => path.replace(/\\/g, "/").toLowerCase();
  return comparable(a) === comparable(b);
}

/** Asks for the heading `fragment` names in the note at `path`, once it is shown ("" asks for none). */
export function requestHeading(path: string, fragment: string): void {
  pending = fragment === "" ? null : { path, fragment };
}

/** The fragment asked for in the note at `path`, now shown, or null; the request is used up either way. */
export function takeHeadingRequest(path: string): string | null {
  const request = pending;
  pending = null;
  return request !== null && sameNotePath(request.path, path) ? request.fragment : null;
}
