// Where a click on a relative link between notes goes. The documents page registers the
// handler that opens the linked note; until it does, such clicks only stay inside the app.

type LinkHandler = (href: string) => void;

let handler: LinkHandler | null = null;

export function registerDocumentLinkHandler(next: LinkHandler | null): void {
  handler = next;
}

export function handleDocumentLink(href: string): void {
  handler?.(href);
}
