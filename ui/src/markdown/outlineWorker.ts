// The outline worker: parses notes for their outlines off the page's thread, with the same
// markdown-it instance and rules as the rendered view, so every slug is the id its heading
// carries there. Parsing a long note takes longer than many keystrokes.
import { extractOutline } from "./outline";
import type { OutlineReply, OutlineRequest } from "./outlineBuilder";

addEventListener("message", (event: MessageEvent<OutlineRequest>) => {
  const { id, markdown } = event.data;
  const reply: OutlineReply = { id, outline: extractOutline(markdown) };
  postMessage(reply);
});
