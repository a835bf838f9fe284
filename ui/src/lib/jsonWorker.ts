// The JSON worker: reads replies of megabytes off the page's thread (jsonOffThread.ts).
import { readJsonBytes } from "./jsonBytes";
import type { JsonReply, JsonRequest } from "./jsonOffThread";

addEventListener("message", (event: MessageEvent<JsonRequest>) => {
  const reply: JsonReply = { id: event.data.id, ...readJsonBytes(event.data.bytes) };
  postMessage(reply);
});
