/// <reference types="vite/client" />

/** The edition this build was made for: "full" (shipped) or "llm". */
declare const __APP_EDITION__: "full" | "llm";
