// @vitest-environment node
import { afterEach, expect, it } from "vitest";
import { setCurrentLocale } from "../../i18n/locales";
import type { GraphNode } from "./graphData";
import { nodeTooltip } from "./graphDrawing";

afterEach(() => setCurrentLocale("zh-CN"));

const node: GraphNode = { id: "n", label: "<b>Beta Spec</b>", kind: "note", degree: 17, orphan: false };

it.each([
  ["zh-CN", "&lt;b&gt;Beta Spec&lt;/b&gt;（17）"],
  ["en-US", "&lt;b&gt;Beta Spec&lt;/b&gt; (17)"],
])("a node's tooltip in %s shows its escaped label and its degree", (locale, expected) => {
  setCurrentLocale(locale);
  expect(nodeTooltip(node)).toBe(expected);
});
