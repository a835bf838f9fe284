// @vitest-environment node
// The worker runs without a window: the Markdown rules it loads must need none to parse.
import { expect, it, vi } from "vitest";
import type { OutlineReply, OutlineRequest } from "./outlineBuilder";

// The worker's global scope, in place before the worker's module is loaded (imports are hoisted).
const scope = vi.hoisted(() => {
  const replies: unknown[] = [];
  let onRequest: ((event: { data: unknown }) => void) | undefined;
  Object.assign(globalThis, {
    addEventListener: (_type: string, listener: typeof onRequest) => (onRequest = listener),
    postMessage: (reply: unknown) => replies.push(reply),
  });
  return { replies, send: (data: unknown) => onRequest?.({ data }) };
});

import "./outlineWorker";

it("answers a request with the outline and the ids the rendered note gives its headings", () => {
  expect(typeof window).toBe("undefined");
  const request: OutlineRequest = { id: 7, markdown: "# Intro\n\n$x$ text\n\n## **Intro**\n" };
  scope.send(request);
  const expected: OutlineReply = {
    id: 7,
    outline: [
      { level: 1, text: "Intro", slug: "intro" },
      { level: 2, text: "Intro", slug: "intro-1" },
    ],
  };
  expect(scope.replies).toEqual([expected]);
});
