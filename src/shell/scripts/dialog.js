// The native-dialog extension of the shell's script API: `__BRENLO__.dialog` with message(text)
// and confirm(text) (a Promise of the user's choice). It replaces window.alert and window.confirm
// with these; the replaced confirm answers a Promise, not a boolean. A window whose capability does
// not grant the dialog commands gets refusals (alert does nothing, confirm's Promise rejects).
(() => {
  "use strict";
  const api = window.__BRENLO__;
  if (!api || api.dialog) return;
  const dialog = Object.freeze({
    message: (message) => api.invoke("dialog|message", { message: String(message ?? "") }),
    confirm: (message) => api.invoke("dialog|confirm", { message: String(message ?? "") }),
  });
  Object.defineProperty(api, "dialog", { value: dialog, enumerable: true });
  window.alert = (message) => {
    dialog.message(message).catch(() => {});
  };
  window.confirm = (message) => dialog.confirm(message);
})();
