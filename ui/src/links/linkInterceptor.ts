// One click listener on the whole document that keeps relative links between notes inside the
// app: the webview never navigates to them; they go to the given handler (link activation) instead.
import { EXTERNAL_SCHEME } from "./linkTargets";

/** Whether the listener leaves a link to others: anchors, "//host" links and external addresses. */
const leftAlone = (href: string) => href.startsWith("#") || href.startsWith("//") || EXTERNAL_SCHEME.test(href);

/** Installs the listener; returns the function that removes it. */
export function installLinkInterceptor(onRelativeLink: (href: string) => void): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link) return;
    const href = link.getAttribute("href") ?? "";
    if (href === "" || leftAlone(href)) return;
    event.preventDefault();
    onRelativeLink(href);
  };
  document.addEventListener("click", onClick);
  return () => document.removeEventListener("click", onClick);
}
