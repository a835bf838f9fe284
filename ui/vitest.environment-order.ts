// Orders the test files so that those of one environment run one after another. Files share their
// worker, but a worker is kept only while the next file wants the same environment: files of jsdom
// and of node taken in turns would start a worker (and load jsdom and the packages) every time.
// The DOM files, which are the longer ones, go first, so that the short node files even out the end.
import { readFileSync } from "node:fs";
import { BaseSequencer, type TestSpecification } from "vitest/node";

// The per-file environment comment, read as vitest reads it.
const ENVIRONMENT_COMMENT = /@(?:vitest|jest)-environment\s+([\w-]+)/;

function wantsNodeEnvironment(file: string): boolean {
  return ENVIRONMENT_COMMENT.exec(readFileSync(file, "utf8"))?.[1] === "node";
}

export default class EnvironmentOrder extends BaseSequencer {
  async sort(files: TestSpecification[]): Promise<TestSpecification[]> {
    const ordered = await super.sort(files);
    const inNode = new Set(ordered.filter((spec) => wantsNodeEnvironment(spec.moduleId)));
    return [...ordered.filter((spec) => !inNode.has(spec)), ...inNode];
  }
}
