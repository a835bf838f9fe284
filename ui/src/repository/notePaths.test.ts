// @vitest-environment node
import { describe, expect, it } from "vitest";
import { notePathOf, pathInRepository } from "./notePaths";

const local = (rootPath: string | null) => ({ kind: "local" as const, local: { rootPath, ignore: [] } });
const remote = { kind: "remote" as const, local: { rootPath: null, ignore: [] } };

describe("a note's path inside its repository", () => {
  it.each([
    ["/vault/projects/a.md", local("/vault"), "projects/a.md"],
    ["/vault/a.md", local(" /vault/ "), "a.md"],
    ["/vault2/a.md", local("/vault"), null],
    ["/vault", local("/vault"), null],
    ["/vault/a.md", local(null), null],
    ["/notes/a.md", remote, "notes/a.md"],
    ["notes/a.md", remote, "notes/a.md"],
  ])("%s in %o is %s", (path, repository, inside) => {
    expect(pathInRepository(path, repository)).toBe(inside);
    if (inside !== null && repository.kind === "local") expect(notePathOf(inside, repository)).toBe(path);
  });
});
