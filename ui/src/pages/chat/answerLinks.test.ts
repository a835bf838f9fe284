import { describe, expect, it } from "vitest";
import { answerLinkOfHref } from "./answerLinks";

describe("links in an AI answer", () => {
  it.each([
    ["concepts/tides.md", { kind: "note", href: "concepts/tides.md" }],
    ["../sources/moon", { kind: "note", href: "../sources/moon" }],
    ["  page.md#part ", { kind: "note", href: "page.md#part" }],
    ["https://example.org/a?b", { kind: "web", href: "https://example.org/a?b" }],
    ["HTTP://example.org", { kind: "web", href: "HTTP://example.org" }],
    ["mailto:someone@example.org", { kind: "web", href: "mailto:someone@example.org" }],
  ])("open %s", (href, link) => {
    expect(answerLinkOfHref(href)).toEqual(link);
  });

  it.each([
    ["a route of the app", "#/settings"],
    ["a route with its query", "#/docs?file=%2Fetc%2Fpasswd&src=local"],
    ["a bare anchor", "#"],
    ["an address of the app's own origin", "brenlo://localhost/#/settings"],
    ["a script address", "javascript:location.hash='#/settings'"],
    ["a data address", "data:text/html,hi"],
    ["a protocol-relative address", "//example.org/x"],
    ["an asset", "images/moon.png"],
    ["an empty address", "  "],
  ])("open nothing for %s", (_case, href) => {
    expect(answerLinkOfHref(href)).toEqual({ kind: "none" });
  });
});
