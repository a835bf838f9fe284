// One click listener on the whole document that keeps relative links between notes inside the
// app: the webview never navigates to them; they go to the document link handler instead.

const LEFT_ALONE = /^(#|\/\/|(https?|mailto|tel|ftp):)/i;

/** Installs the listener; returns the function that removes it. */
export function installLinkInterceptor(onRelativeLink: (href: string) => void): () => void {
  const onClick = (event: MouseEvent) => {
    if (event.defaultPrevented || event.button !== 0 || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link) return;
    const href = link.getAttribute("href") ?? "";
    if (href === "" || LEFT_ALONE.test(href)) return;
    event.preventDefault();
    onRelativeLink(href);
  };
  document.addEventListener("click", onClick);
  return () => document.removeEventListener("click", onClick);
}
