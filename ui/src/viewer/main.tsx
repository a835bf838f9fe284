// Bootstrap of a Markdown viewer window.
import "@fontsource/noto-sans-sc/chinese-simplified-400.css";
import "@fontsource/jetbrains-mono/latin-400.css";
import "../index.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nProvider } from "../i18n/I18nProvider";
import { startWindow } from "../app/windowStart";
import { ViewerPage } from "./ViewerPage";

const container = document.getElementById("root");
if (!container) throw new Error("找不到 #root 挂载节点");

startWindow();

createRoot(container).render(
  <StrictMode>
    <I18nProvider>
      <ViewerPage />
    </I18nProvider>
  </StrictMode>,
);
