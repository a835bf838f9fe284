// @vitest-environment node
import type { HLJSApi } from "highlight.js";
import hljs from "highlight.js/lib/common";
import { describe, expect, it } from "vitest";
import { HtmlEmitter } from "./highlightEmitter";

/** A highlight.js of its own with the common languages, and `emitter` when one is given. */
function highlighter(emitter?: typeof HtmlEmitter): HLJSApi {
  const instance = hljs.newInstance();
  for (const name of hljs.listLanguages()) instance.registerLanguage(name, hljs.getLanguage(name)!.rawDefinition!);
  if (emitter) instance.configure({ __emitter: emitter });
  return instance;
}

describe("the direct HTML emitter", () => {
  const ours = highlighter(HtmlEmitter);
  const reference = highlighter();

  // Nested and tiered scopes, every character that needs escaping, sub-languages (script and
  // style in HTML, code in Markdown), scopes left open by illegal or cut-off code, empty code.
  it.each([
    ["cpp", '#include <vector>\nint f(const std::vector<int>& v) { return v[0] > 1 && \'a\' != "b\\n"; }'],
    ["typescript", "export class A<T> extends B { get x(): T { return `${this.y}` as T; } } // <&>"],
    ["python", 'def f(x: int) -> str:\n    """doc \'q\' & <b>"""\n    return f"{x!r}"\n@decorator\nclass C(Base): pass'],
    ["xml", '<div class="a" onclick=\'x()\'><script>let a = 1 < 2;</script><style>a { color: red; }</style>&amp;</div>'],
    ["markdown", "# Title\n\n```js\nlet a = '<b>';\n```\n\n<span>html</span> *em* [l](x)"],
    ["php", "<?php echo \"<p>$x</p>\"; ?>\n<b>html</b>"],
    ["json", '{"a": [1, 2.5e3, true, null], "b": "\\u0041 <&>"}'],
    ["bash", 'for f in *.md; do echo "$f" > /dev/null 2>&1 & done'],
    ["css", "@media (max-width: 1px) { a::before { content: '<&>'; } }"],
    ["sql", "SELECT 'it''s' FROM t WHERE a <> 1 AND b = \"x\""],
    ["cpp", "/* unclosed comment <"],
    ["python", ""],
  ])("writes what highlight.js's own emitter writes for %s", (language, code) => {
    const options = { language, ignoreIllegals: true };
    expect(ours.highlight(code, options).value).toBe(reference.highlight(code, options).value);
  });

  it("writes what highlight.js's own emitter writes when it guesses the language", () => {
    const code = "<html><body><script>var a = 1;</script></body></html>\n";
    expect(ours.highlightAuto(code).value).toBe(reference.highlightAuto(code).value);
  });
});
