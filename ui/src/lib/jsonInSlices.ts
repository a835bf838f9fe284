// JSON.parse of a long text in steps: a reply of several megabytes read in one go holds the
// page's thread for a second or more. The containers of the text are walked here, and every value
// of them shorter than a piece (all but a few) is read by JSON.parse itself, so the result is
// JSON.parse's own. The steps stop after about STEP_CHARS characters; run them with runInSlices.

/** A container whose text is shorter than this is read by JSON.parse in one piece. */
const PIECE_CHARS = 16_384;
/** Characters read between two stops. */
const STEP_CHARS = 32_768;

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const COLON = 0x3a;
const OPEN_BRACE = 0x7b;
const CLOSE_BRACE = 0x7d;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

/** The walk met text JSON.parse would refuse; the whole text is then handed to JSON.parse. */
class NotJson extends Error {}

const isSpace = (code: number) => code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;

class Walk {
  private readSinceStop = 0;

  constructor(
    private readonly text: string,
    private readonly pieceChars: number,
  ) {}

  /** The steps of reading the whole text; the return value is the parsed value. */
  *document(): Generator<void, unknown> {
    const [value, end] = yield* this.value(this.skipSpace(0));
    if (this.skipSpace(end) !== this.text.length) throw new NotJson();
    return value;
  }

  private *value(start: number): Generator<void, [unknown, number]> {
    const code = this.text.charCodeAt(start);
    const isContainer = code === OPEN_BRACE || code === OPEN_BRACKET;
    const end = isContainer ? this.containerEnd(start, start + this.pieceChars) : this.scalarEnd(start);
    if (end === -1) return yield* this.container(start);
    const value = this.piece(start, end);
    this.readSinceStop += end - start;
    if (this.readSinceStop >= STEP_CHARS) {
      this.readSinceStop = 0;
      yield;
    }
    return [value, end];
  }

  /** Reads a container longer than a piece member by member. */
  private *container(start: number): Generator<void, [unknown, number]> {
    const isObject = this.text.charCodeAt(start) === OPEN_BRACE;
    const close = isObject ? CLOSE_BRACE : CLOSE_BRACKET;
    const result: Record<string, unknown> | unknown[] = isObject ? {} : [];
    let at = this.skipSpace(start + 1);
    if (this.text.charCodeAt(at) === close) return [result, at + 1];
    for (;;) {
      let key = "";
      if (isObject) {
        if (this.text.charCodeAt(at) !== QUOTE) throw new NotJson();
        const keyEnd = this.stringEnd(at);
        key = this.piece(at, keyEnd) as string;
        at = this.skipSpace(keyEnd);
        if (this.text.charCodeAt(at) !== COLON) throw new NotJson();
        at = this.skipSpace(at + 1);
      }
      const [member, end] = yield* this.value(at);
      if (Array.isArray(result)) result.push(member);
      else setMember(result, key, member);
      at = this.skipSpace(end);
      const next = this.text.charCodeAt(at);
      if (next === close) return [result, at + 1];
      if (next !== COMMA) throw new NotJson();
      at = this.skipSpace(at + 1);
    }
  }

  private piece(start: number, end: number): unknown {
    try {
      return JSON.parse(this.text.slice(start, end));
    } catch {
      throw new NotJson();
    }
  }

  /** The end of the container opening at `start`, or -1 when it does not end before `limit`. */
  private containerEnd(start: number, limit: number): number {
    let depth = 0;
    for (let at = start; at < limit && at < this.text.length; at++) {
      const code = this.text.charCodeAt(at);
      if (code === QUOTE) at = this.stringEnd(at) - 1;
      else if (code === OPEN_BRACE || code === OPEN_BRACKET) depth++;
      else if ((code === CLOSE_BRACE || code === CLOSE_BRACKET) && --depth === 0) return at + 1;
    }
    return -1;
  }

  /** The end of a string, number or literal starting at `start`. */
  private scalarEnd(start: number): number {
    if (this.text.charCodeAt(start) === QUOTE) return this.stringEnd(start);
    let at = start;
    for (; at < this.text.length; at++) {
      const code = this.text.charCodeAt(at);
      if (code === COMMA || code === CLOSE_BRACE || code === CLOSE_BRACKET || isSpace(code)) break;
    }
    return at;
  }

  /** The end of the string whose opening quote is at `start` (past its closing quote). */
  private stringEnd(start: number): number {
    let at = start;
    for (;;) {
      at = this.text.indexOf('"', at + 1);
      if (at === -1) throw new NotJson();
      let backslashes = 0;
      while (this.text.charCodeAt(at - 1 - backslashes) === BACKSLASH) backslashes++;
      if (backslashes % 2 === 0) return at + 1;
    }
  }

  private skipSpace(start: number): number {
    let at = start;
    while (at < this.text.length && isSpace(this.text.charCodeAt(at))) at++;
    return at;
  }
}

/** A member set as JSON.parse sets it: "__proto__" becomes a member, not the prototype. */
function setMember(target: Record<string, unknown>, key: string, value: unknown) {
  if (key === "__proto__") Object.defineProperty(target, key, { value, writable: true, enumerable: true, configurable: true });
  else target[key] = value;
}

/**
 * The steps of JSON.parse(text): the same value, or JSON.parse's own SyntaxError for a text it
 * refuses (read then in one go, as bad text is rare). Containers shorter than `pieceChars` are
 * read whole.
 */
export function* jsonParseSteps(text: string, pieceChars = PIECE_CHARS): Generator<void, unknown> {
  try {
    return yield* new Walk(text, pieceChars).document();
  } catch (failure) {
    if (!(failure instanceof NotJson)) throw failure;
    return JSON.parse(text);
  }
}

