// @vitest-environment node
import { describe, expect, it } from "vitest";
import { completeDocumentLink, isDocumentLink, resolveAgainstNote, wikiTargetFile } from "./linkTargets";

describe("isDocumentLink", () => {
  it.each([
    ["../c", true],
    ["./d/", true],
    ["notes/a%20b.md#part", true],
    ["Project%20Plan", true],
    ["img/x.PNG", false],
    ["report.pdf?download=1", false],
    ["mind.km", false],
    ["/download/123", false],
    ["file/read/7", false],
    ["ATTACHMENT/x", false],
    ["downloads/notes", true],
    ["//host/x", false],
    ["mailto:a@b.c", false],
    ["HTTPS://example.org/x.md", false],
    ["tel:123", false],
    ["ftp://h/x", false],
  ])("%s → %s", (href, expected) => {
    expect(isDocumentLink(href)).toBe(expected);
  });
});

describe("completeDocumentLink", () => {
  it.each([
    ["../c", "../c.md"],
    ["./d/", "./d.md"],
    ["x.MARKDOWN", "x.MARKDOWN"],
    ["notes.txt#top", "notes.txt#top"],
    ["a%20b#part", "a b.md#part"],
    ["q?x=1", "q.md?x=1"],
    ["bad%zz", "bad%zz.md"],
  ])("%s → %s", (href, completed) => {
    expect(completeDocumentLink(href)).toBe(completed);
  });
});

describe("resolveAgainstNote", () => {
  it.each([
    ["C:\\notes\\a\\b.md", "../c.md", "C:/notes/c.md"],
    ["C:\\notes\\a\\b.md", "./d.md", "C:/notes/a/d.md"],
    ["/home/u/notes/a/b.md", "../c.md", "/home/u/notes/c.md"],
    ["/home/u/notes/a/b.md", "sub//./x%20y.md", "/home/u/notes/a/sub/x y.md"],
    ["docs/a.md", "../../up.md", "up.md"],
    ["a.md", "b.md", "b.md"],
  ])("%s + %s → %s", (note, href, resolved) => {
    expect(resolveAgainstNote(note, href)).toBe(resolved);
  });
});

describe("wikiTargetFile", () => {
  it.each([
    ["Project Plan", "Project Plan.md"],
    ["sub/x#part", "sub/x.md"],
    ["/root.md", "root.md"],
    ["notes.TXT", "notes.TXT"],
    ["  #only-anchor", null],
    ["", null],
  ])("%j → %j", (target, file) => {
    expect(wikiTargetFile(target)).toBe(file);
  });
});
