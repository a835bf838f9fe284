import { describe, expect, it } from "vitest";
import type { OutlineEntry } from "./outline";
import { OutlineBuilder, type OutlinePort, type OutlineReply, type OutlineRequest } from "./outlineBuilder";
import { renderMarkdownHtml } from "./render";

/** Keeps what the builder sends; the test answers as the worker would, in any order it likes. */
class FakePort implements OutlinePort {
  sent: OutlineRequest[] = [];
  private readonly events = new EventTarget();
  postMessage(request: OutlineRequest) {
    this.sent.push(request);
  }
  addEventListener(type: "message", listener: (event: MessageEvent<OutlineReply>) => void): void;
  addEventListener(type: "error", listener: () => void): void;
  addEventListener(type: string, listener: (event: never) => void): void {
    this.events.addEventListener(type, listener as EventListener);
  }
  terminate() {}
  answer(request: OutlineRequest, outline: OutlineEntry[]) {
    const reply: OutlineReply = { id: request.id, outline };
    this.events.dispatchEvent(new MessageEvent("message", { data: reply }));
  }
  fail() {
    this.events.dispatchEvent(new Event("error"));
  }
}

const entry = (text: string): OutlineEntry => ({ level: 1, text, slug: text.toLowerCase() });

function started() {
  const port = new FakePort();
  const shown: string[][] = [];
  const builder = new OutlineBuilder(port, (outline) => shown.push(outline.map((heading) => heading.text)));
  return { port, shown, builder };
}

describe("OutlineBuilder", () => {
  it("sends one text at a time; of the texts asked for meanwhile only the latest is sent next", () => {
    const { port, shown, builder } = started();
    builder.request("# A", true);
    builder.request("# B", false);
    builder.request("# C", false);
    expect(port.sent.map((request) => request.markdown)).toEqual(["# A"]);
    port.answer(port.sent[0], [entry("A")]);
    expect(port.sent.map((request) => request.markdown)).toEqual(["# A", "# C"]);
    port.answer(port.sent[1], [entry("C")]);
    expect(shown).toEqual([["A"], ["C"]]);
  });

  it("never lets the answer for an earlier text replace the outline of a later one", () => {
    const { port, shown, builder } = started();
    builder.request("# Old", true);
    // The rendered view has just parsed the newer text: its outline is there at once.
    const newer = "# New";
    renderMarkdownHtml(newer);
    builder.request(newer, false);
    port.answer(port.sent[0], [entry("Old")]);
    expect(shown).toEqual([["New"]]);
    expect(port.sent).toHaveLength(1);
  });

  it("drops every answer for the note open before a newly opened one, even with nothing shown since", () => {
    const { port, shown, builder } = started();
    builder.request("# First note", true);
    builder.request("# Second note", true);
    port.answer(port.sent[0], [entry("First note")]);
    expect(shown).toEqual([]);
    expect(port.sent.map((request) => request.markdown)).toEqual(["# First note", "# Second note"]);
    port.answer(port.sent[1], [entry("Second note")]);
    expect(shown).toEqual([["Second note"]]);
  });

  it("goes on with the next text after the worker failed on one", () => {
    const { port, shown, builder } = started();
    builder.request("# Broken", true);
    builder.request("# Fine", false);
    port.fail();
    expect(port.sent.map((request) => request.markdown)).toEqual(["# Broken", "# Fine"]);
    port.answer(port.sent[1], [entry("Fine")]);
    expect(shown).toEqual([["Fine"]]);
  });
});
