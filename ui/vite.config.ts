/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The edition is a build setting: "full" (shipped) or "llm" (shows the AI pages).
const edition = process.env.BRENLO_EDITION === "llm" ? "llm" : "full";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // Relative asset addresses: the pages are served from the desktop shell's own origin.
  base: "./",
  define: {
    __APP_EDITION__: JSON.stringify(edition),
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: process.env.BRENLO_UI_OUT_DIR || "dist",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    reporters: ["default", "./vitest.closing-line.ts"],
  },
});
