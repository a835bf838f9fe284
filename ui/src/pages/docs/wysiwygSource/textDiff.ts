// Character differences between two texts, as alternating runs of equal text and of text that
// differs. Common ends are taken first; the middle goes through Myers' algorithm while its cost
// stays within a budget, and beyond it counts as one differing stretch (never slower than the
// budget, never wrong: only coarser).

/** A run of the comparison: `a` characters of the first text against `b` of the second. */
export interface Run {
  same: boolean;
  a: number;
  b: number;
}

/** Steps of Myers' algorithm (text length times edit distance) allowed for one comparison. */
const DEFAULT_BUDGET = 20_000_000;
const MAX_DISTANCE = 1_000;

function commonPrefix(a: string, b: string): number {
  const limit = Math.min(a.length, b.length);
  let at = 0;
  while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at++;
  return at;
}

function commonSuffix(a: string, b: string, limit: number): number {
  let at = 0;
  while (at < limit && a.charCodeAt(a.length - 1 - at) === b.charCodeAt(b.length - 1 - at)) at++;
  return at;
}

/** Appends a run, joining it with the last one when of the same kind; empty runs vanish. */
export function appendRun(runs: Run[], same: boolean, a: number, b: number): void {
  if (a === 0 && b === 0) return;
  const last = runs[runs.length - 1];
  if (last && last.same === same) {
    last.a += a;
    last.b += b;
  } else {
    runs.push({ same, a, b });
  }
}

/**
 * Myers' shortest edit script between `a` and `b` as runs, or null when it would take more
 * than `budget` steps.
 */
function myers(a: string, b: string, budget: number): Run[] | null {
  const n = a.length;
  const m = b.length;
  const limit = Math.min(n + m, MAX_DISTANCE, Math.floor(budget / Math.max(1, n + m)));
  const offset = limit + 1;
  const v = new Int32Array(2 * limit + 3);
  const trace: Int32Array[] = [];
  let found = -1;
  for (let d = 0; d <= limit && found < 0; d++) {
    trace.push(v.slice(offset - d - 1, offset + d + 2));
    for (let k = -d; k <= d; k += 2) {
      let x = k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1]) ? v[offset + k + 1] : v[offset + k - 1] + 1;
      let y = x - k;
      while (x < n && y < m && a.charCodeAt(x) === b.charCodeAt(y)) {
        x++;
        y++;
      }
      v[offset + k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return null;
  // Walk back through the saved frontiers; each snapshot d holds diagonals -d-1 .. d+1.
  const reversed: Run[] = [];
  let x = n;
  let y = m;
  for (let d = found; d > 0; d--) {
    const frontier = trace[d];
    const at = (k: number) => frontier[k + d + 1];
    const k = x - y;
    const down = k === -d || (k !== d && at(k - 1) < at(k + 1));
    const previousK = down ? k + 1 : k - 1;
    const previousX = at(previousK);
    const previousY = previousX - previousK;
    const snakeX = down ? previousX : previousX + 1;
    const snake = x - snakeX;
    if (snake > 0) reversed.push({ same: true, a: snake, b: snake });
    reversed.push(down ? { same: false, a: 0, b: 1 } : { same: false, a: 1, b: 0 });
    x = previousX;
    y = previousY;
  }
  if (x > 0) reversed.push({ same: true, a: x, b: y });
  const runs: Run[] = [];
  for (let index = reversed.length - 1; index >= 0; index--) appendRun(runs, reversed[index].same, reversed[index].a, reversed[index].b);
  return runs;
}

/** Runs of equal and differing text between `a` and `b`, in order; `exact` false when the budget ran out. */
function compare(a: string, b: string, budget: number): { runs: Run[]; exact: boolean } {
  const prefix = commonPrefix(a, b);
  const suffix = commonSuffix(a, b, Math.min(a.length, b.length) - prefix);
  const middleA = a.slice(prefix, a.length - suffix);
  const middleB = b.slice(prefix, b.length - suffix);
  const runs: Run[] = [];
  appendRun(runs, true, prefix, prefix);
  const middle = middleA && middleB ? myers(middleA, middleB, budget) : null;
  if (middle) for (const run of middle) appendRun(runs, run.same, run.a, run.b);
  else appendRun(runs, false, middleA.length, middleB.length);
  appendRun(runs, true, suffix, suffix);
  return { runs, exact: middle !== null || !middleA || !middleB };
}

/** Runs of equal and differing text between `a` and `b`, in order. */
export function diffRuns(a: string, b: string, budget = DEFAULT_BUDGET): Run[] {
  return compare(a, b, budget).runs;
}

/** The lines of `text`, each with its line break. */
function linesOf(text: string): string[] {
  const lines = text.split("\n");
  return lines.map((line, index) => (index < lines.length - 1 ? `${line}\n` : line)).filter((line) => line !== "");
}

/**
 * Like `diffRuns`, for texts that may differ all over (a source and its rewriting) and be long:
 * when comparing them character by character is too costly, their lines are compared first (each
 * distinct line standing as one character), and only the stretches of lines that differ are
 * compared character by character (line with line where both have as many, as when every
 * line differs).
 */
export function alignRuns(a: string, b: string): Run[] {
  const whole = compare(a, b, DEFAULT_BUDGET);
  if (whole.exact) return whole.runs;
  const linesA = linesOf(a);
  const linesB = linesOf(b);
  const ids = new Map<string, string>();
  const idOf = (line: string) => {
    let id = ids.get(line);
    if (id === undefined) {
      id = String.fromCharCode(ids.size + 1);
      ids.set(line, id);
    }
    return id;
  };
  const keyA = linesA.map(idOf).join("");
  const keyB = linesB.map(idOf).join("");
  if (ids.size >= 0xffff) return whole.runs;
  const lineRuns = compare(keyA, keyB, DEFAULT_BUDGET);
  // Lines that all differ (a list marker rewritten on every line) still pair up when as many.
  const stretches = lineRuns.exact ? lineRuns.runs : [{ same: false, a: linesA.length, b: linesB.length }];
  const runs: Run[] = [];
  let lineA = 0;
  let lineB = 0;
  for (const run of stretches) {
    const stretchA = linesA.slice(lineA, lineA + run.a);
    const stretchB = linesB.slice(lineB, lineB + run.b);
    lineA += run.a;
    lineB += run.b;
    if (run.same) {
      const length = stretchA.reduce((sum, line) => sum + line.length, 0);
      appendRun(runs, true, length, length);
    } else if (stretchA.length === stretchB.length) {
      stretchA.forEach((line, index) => {
        for (const part of diffRuns(line, stretchB[index], DEFAULT_BUDGET / stretchA.length)) appendRun(runs, part.same, part.a, part.b);
      });
    } else {
      for (const part of diffRuns(stretchA.join(""), stretchB.join(""))) appendRun(runs, part.same, part.a, part.b);
    }
  }
  return runs;
}
