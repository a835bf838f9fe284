// Reading a reply that came as the UTF-8 bytes of its JSON text: what the JSON worker runs, and
// the page itself where there is no worker.

/** The value, or why the bytes are not JSON. */
export type JsonBytesResult = { ok: true; value: unknown } | { ok: false; message: string };

export function readJsonBytes(bytes: ArrayBuffer): JsonBytesResult {
  try {
    return { ok: true, value: JSON.parse(new TextDecoder().decode(bytes)) };
  } catch (failure) {
    return { ok: false, message: failure instanceof Error ? failure.message : String(failure) };
  }
}
