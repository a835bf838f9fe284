// The splash page: shows the version from the address, tells the back end when the page has fully
// loaded (so that the window appears only with the finished card), and fades out and closes its
// window when the back end sends "splash:close". Every call may fail: the back end's own timers
// show the main window and close the splash anyway.
(() => {
  "use strict";
  const version = new URLSearchParams(window.location.search).get("version");
  if (version) document.getElementById("version").textContent = `v${version}`;

  const shell = window.__BRENLO__;
  if (!shell || typeof shell.invoke !== "function" || typeof shell.listen !== "function" || !shell.window) return;

  const notifyReady = () => {
    shell.invoke("splash_ready").catch(() => {});
  };
  if (document.readyState === "complete") notifyReady();
  else window.addEventListener("load", notifyReady, { once: true });

  shell
    .listen("splash:close", () => {
      document.body.classList.add("splash-hiding");
      setTimeout(() => {
        shell.window.close().catch(() => {});
      }, 400);
    })
    .catch(() => {});
})();
