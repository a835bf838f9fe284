import kitySource from "kity/dist/kity.js?raw";
import minderCoreSource from "kityminder-core/dist/kityminder.core.js?raw";
import { describe, expect, it, vi } from "vitest";
import { applyPatches, patchKitySource, patchMinderCoreSource } from "./libraryPatches";

type KityClass = new (...args: unknown[]) => object;

interface KityText {
  setFont(font: { size?: number; family?: string }): KityText;
  setVerticalAlign(align: string): KityText;
}

interface KityLike {
  Rect: KityClass;
  Path: KityClass;
  Shape: KityClass;
  Paper: new (container: HTMLElement) => { addShape(shape: object): void };
  Text: new (content?: string) => KityText;
}

/** Runs the patched libraries as the frame's scripts do; eval is shadowed so that any call of it fails. */
function loadLibraries(): { kity: KityLike } {
  const refuseEval = () => {
    throw new Error("eval called");
  };
  new Function("eval", patchKitySource(kitySource))(refuseEval);
  new Function("eval", patchMinderCoreSource(minderCoreSource))(refuseEval);
  return window as unknown as ReturnType<typeof loadLibraries>;
}

describe("patching a library's source", () => {
  const patch = { purpose: "the greeting", find: "say( 'hi' );", replace: "say('hello');" };

  it("finds the code however its white space is laid out, and nothing else changes", () => {
    expect(applyPatches("lib", "a();\n  say(\n'hi'\n);\nb();", [patch])).toBe("a();\n  say('hello');\nb();");
    // A replacement is taken as it is written, "$" included.
    expect(applyPatches("lib", "say('hi');", [{ ...patch, replace: "pay('$&');" }])).toBe("pay('$&');");
  });

  it.each([
    ["missing", "a();", 0],
    ["twice", "say('hi'); say('hi');", 2],
  ])("refuses code that is %s, naming the library and the patch", (_, source, found) => {
    expect(() => applyPatches("lib", source, [patch])).toThrow(`lib: the greeting: expected the code once, found ${found}`);
  });
});

describe("kity and kityminder-core as the frame runs them", () => {
  const { kity } = loadLibraries();

  it("builds classes that construct, inherit and keep their names without evaluated code", () => {
    // A rectangle is a path is a shape: three levels of kity's own classes.
    const rect = new kity.Rect(40, 20, 0, 0) as { __KityClassName: string; node: Element };
    expect(rect.__KityClassName).toBe("Rect");
    expect(rect).toBeInstanceOf(kity.Path);
    expect(rect).toBeInstanceOf(kity.Shape);
    expect(rect.node.tagName).toBe("path");
  });

  it("refuses a kity whose class constructor it does not recognise", () => {
    expect(() => patchKitySource(kitySource.replace("var KityClass = eval(", "var KityClass = evaluate("))).toThrow(/found 0/);
  });

  it("reads a text's computed font only to align it", () => {
    const computed = vi.spyOn(window, "getComputedStyle");
    const paper = new kity.Paper(document.body.appendChild(document.createElement("div")));
    const text = new kity.Text("主题");
    paper.addShape(text);
    text.setFont({ size: 12 }).setFont({ size: 14, family: "serif" });
    expect(computed).not.toHaveBeenCalled();
    text.setVerticalAlign("middle");
    expect(computed).toHaveBeenCalledTimes(1);
  });
});
