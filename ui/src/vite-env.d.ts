/// <reference types="vite/client" />

/** The edition this build was made for: "full" (shipped) or "llm". */
declare const __APP_EDITION__: "full" | "llm";

/** The application's version ("0.1.0"). */
declare const __APP_VERSION__: string;

/** Hosts a download page of the update check may lie on; the back end checks the same list. */
declare const __UPDATE_PAGE_HOSTS__: readonly string[];

/** Two blanks, the source revision (8 hex digits), "@" and the build date (YYYY-MM-DD). */
declare const __BUILD_TAG__: string;
