// Times for display: the webview's own local date-and-time form, whatever the UI language.

/** "" stays ""; a text the date parser cannot read comes back unchanged. */
export function formatLocalTime(text: string): string {
  if (text === "") return "";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString();
}
