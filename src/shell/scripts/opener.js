// The opener extension of the shell's script API: `__BRENLO__.opener` with openUrl(url) and
// revealItemInDir(path). It also takes over link clicks that would open a new tab: a primary-button
// click, not already handled, without Meta or Alt, on a link with an address whose scheme is http,
// https, mailto or tel, made with Ctrl or Shift held or on a link with target "_blank", goes to
// the system's default handler instead of the webview. Other clicks are left to the page.
(() => {
  "use strict";
  const api = window.__BRENLO__;
  if (!api || api.opener) return;
  const opener = Object.freeze({
    openUrl: (url) => api.invoke("opener|open_url", { url: String(url) }),
    revealItemInDir: (path) => api.invoke("opener|reveal_item_in_dir", { path: String(path) }),
  });
  Object.defineProperty(api, "opener", { value: opener, enumerable: true });

  const OPENED_SCHEMES = ["http:", "https:", "mailto:", "tel:"];
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!link || !link.href) return;
    if (link.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href, window.location.href);
    } catch {
      return;
    }
    if (!OPENED_SCHEMES.includes(url.protocol)) return;
    event.preventDefault();
    opener.openUrl(url.href).catch(() => {});
  });
})();
