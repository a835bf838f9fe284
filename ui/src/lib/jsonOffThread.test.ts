import { describe, expect, it } from "vitest";
import { readJsonBytes } from "./jsonBytes";
import { JsonReader, parseJsonOffThread, type JsonPort, type JsonReply, type JsonRequest } from "./jsonOffThread";

const bytesOf = (text: string) => new TextEncoder().encode(text).buffer;

/** A worker stand-in: holds what it is sent until told to answer, in any order, or to fail. */
function heldWorker() {
  const messageListeners: ((event: MessageEvent<JsonReply>) => void)[] = [];
  const errorListeners: ((event: Event) => void)[] = [];
  const held: JsonRequest[] = [];
  const transfers: Transferable[][] = [];
  const port: JsonPort = {
    postMessage: (request, transfer) => {
      held.push(request);
      transfers.push(transfer);
    },
    addEventListener: (type: "message" | "error", listener: never) =>
      (type === "message" ? messageListeners : errorListeners).push(listener),
  };
  const answer = (index: number) => {
    const request = held[index]!;
    const reply: JsonReply = { id: request.id, ...readJsonBytes(request.bytes) };
    messageListeners.forEach((listener) => listener(new MessageEvent("message", { data: reply })));
  };
  const fail = () => errorListeners.forEach((listener) => listener(new Event("error")));
  return { port, held, transfers, answer, fail };
}

describe("readJsonBytes", () => {
  it.each([
    ["an object with text beyond ASCII", '{"title":"笔记 ’ é","links":[1,2]}', { title: "笔记 ’ é", links: [1, 2] }],
    ["a string", '"x"', "x"],
    ["null", "null", null],
  ])("reads %s", (_case, text, value) => {
    expect(readJsonBytes(bytesOf(text))).toEqual({ ok: true, value });
  });

  it.each([
    ["cut short", '{"nodes":[1,'],
    ["empty", ""],
    ["not JSON", "<html>"],
  ])("answers the parser's message for bytes %s", (_case, text) => {
    const result = readJsonBytes(bytesOf(text));
    expect(result.ok).toBe(false);
    expect(result.ok ? "" : result.message).not.toBe("");
  });
});

describe("JsonReader", () => {
  it("hands the bytes over without copying and gives each request its own reply, whatever the order", async () => {
    const worker = heldWorker();
    const reader = new JsonReader(worker.port);
    const first = bytesOf('{"n":1}');
    const reads = [reader.read(first), reader.read(bytesOf('{"n":2}'))];
    expect(worker.transfers[0]).toEqual([first]);
    worker.answer(1);
    worker.answer(0);
    expect(await Promise.all(reads)).toEqual([{ n: 1 }, { n: 2 }]);
  });

  it("rejects a read of bytes that are not JSON with a SyntaxError, and later reads still answer", async () => {
    const worker = heldWorker();
    const reader = new JsonReader(worker.port);
    const broken = reader.read(bytesOf('{"nodes":['));
    const fine = reader.read(bytesOf("[1]"));
    worker.answer(0);
    worker.answer(1);
    await expect(broken).rejects.toBeInstanceOf(SyntaxError);
    expect(await fine).toEqual([1]);
  });

  it("fails every waiting read when the worker fails, rather than leaving them waiting", async () => {
    const worker = heldWorker();
    const reader = new JsonReader(worker.port);
    const reads = [reader.read(bytesOf("1")), reader.read(bytesOf("2"))];
    worker.fail();
    for (const read of reads) await expect(read).rejects.toThrow("the JSON worker stopped");
  });
});

describe("parseJsonOffThread", () => {
  it("reads the bytes on the page where there are no workers", async () => {
    expect(typeof Worker).toBe("undefined");
    expect(await parseJsonOffThread(bytesOf('{"a":["é"]}'))).toEqual({ a: ["é"] });
    await expect(parseJsonOffThread(bytesOf("{"))).rejects.toBeInstanceOf(SyntaxError);
  });
});
