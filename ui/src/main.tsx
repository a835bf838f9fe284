// Bootstrap of the main window.
import "@fontsource/noto-sans-sc/chinese-simplified-400.css";
import "@fontsource/jetbrains-mono/latin-400.css";
import "./index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createHashRouter, RouterProvider } from "react-router";
import { ROUTES } from "./app/routes";
import { I18nProvider } from "./i18n/I18nProvider";
import { startWindow } from "./app/windowStart";
import { watchMainWindowClose } from "./app/mainWindowClose";
import { startUnsavedTextSafety } from "./stores/unsavedNoteRestore";
import { startThemeBroadcast } from "./stores/themeBroadcast";

const container = document.getElementById("root");
if (!container) throw new Error("找不到 #root 挂载节点");

startWindow();
startThemeBroadcast();
startUnsavedTextSafety();
watchMainWindowClose();
// After the start, which may change the address the router reads (a page loaded again).
const router = createHashRouter(ROUTES);

createRoot(container).render(
  <StrictMode>
    <I18nProvider>
      <RouterProvider router={router} />
    </I18nProvider>
  </StrictMode>,
);
