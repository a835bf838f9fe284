// The page's light or dark look: from the window's address, else the stored choice, else dark.
export type PageTheme = "light" | "dark";

const STORAGE_KEY = "pdfjs-theme";

const isTheme = (value: unknown): value is PageTheme => value === "light" || value === "dark";

function store(theme: PageTheme): void {
  try {
    localStorage.setItem(STORAGE_KEY, theme);
  } catch {
    // Without storage the theme lasts for this page only.
  }
}

export function initialTheme(fromAddress: string | null): PageTheme {
  if (isTheme(fromAddress)) {
    store(fromAddress);
    return fromAddress;
  }
  try {
    const stored = localStorage.getItem(STORAGE_KEY);
    if (isTheme(stored)) return stored;
  } catch {
    // Unreadable storage: the default.
  }
  return "dark";
}

/** Shows and stores a theme; a value other than "light" or "dark" is ignored. */
export function applyTheme(theme: unknown, button: HTMLButtonElement): PageTheme | null {
  if (!isTheme(theme)) return null;
  document.documentElement.classList.toggle("dark", theme === "dark");
  button.textContent = theme === "dark" ? "☀️ 浅色" : "🌙 深色";
  button.title = theme === "dark" ? "切换到浅色模式" : "切换到深色模式";
  store(theme);
  return theme;
}
