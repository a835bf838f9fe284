// Pure helpers of the mind-map page: what counts as a map worth saving, export names and PNG bytes.
import type { ExportFormat } from "./mindMapFrameBridge";

export const EXPORT_EXTENSIONS: Record<ExportFormat, string> = { markdown: "md", json: "km", png: "png" };

/** True when `content` is the editor's JSON of a map: an object with a root node. */
export function isMindMapContent(content: string): boolean {
  if (content.trim() === "") return false;
  try {
    const parsed: unknown = JSON.parse(content);
    if (typeof parsed !== "object" || parsed === null) return false;
    const root = (parsed as { root?: unknown }).root;
    return typeof root === "object" && root !== null && !Array.isArray(root);
  } catch {
    return false;
  }
}

/** The map's JSON with two-space indentation, as maps are stored. */
export function formatMindMap(content: string): string {
  return JSON.stringify(JSON.parse(content), null, 2);
}

/** The proposed export name: the map's file name without extension ("mindmap" when empty). */
export function exportFileName(mapPath: string, format: ExportFormat): string {
  const last = mapPath.replace(/\\/g, "/").split("/").pop() ?? "";
  const dot = last.lastIndexOf(".");
  const stem = dot >= 0 ? last.slice(0, dot) : last;
  return `${stem || "mindmap"}.${EXPORT_EXTENSIONS[format]}`;
}

/** The bytes of a base64 data URL; throws when it is not one. */
export function dataUrlBytes(dataUrl: string): Uint8Array<ArrayBuffer> {
  const match = /^data:[^,]*;base64,(.*)$/s.exec(dataUrl);
  if (!match) throw new Error("not a base64 data URL");
  const binary = atob(match[1]);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
