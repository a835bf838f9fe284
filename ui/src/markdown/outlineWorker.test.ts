// @vitest-environment node
// The worker runs without a window: the Markdown rules it loads must need none to parse.
import { expect, it, vi } from "vitest";
import type { OutlineReply, OutlineRequest } from "./outlineBuilder";

it("answers a request with the outline and the ids the rendered note gives its headings", async () => {
  expect(typeof window).toBe("undefined");
  let onRequest: ((event: { data: OutlineRequest }) => void) | undefined;
  const replies: OutlineReply[] = [];
  vi.stubGlobal("addEventListener", (_type: string, listener: typeof onRequest) => (onRequest = listener));
  vi.stubGlobal("postMessage", (reply: OutlineReply) => replies.push(reply));
  await import("./outlineWorker");
  onRequest?.({ data: { id: 7, markdown: "# Intro\n\n$x$ text\n\n## **Intro**\n" } });
  expect(replies).toEqual([
    {
      id: 7,
      outline: [
        { level: 1, text: "Intro", slug: "intro" },
        { level: 2, text: "Intro", slug: "intro-1" },
      ],
    },
  ]);
});
