// kity builds each class by evaluating a named constructor, only so that debuggers show the class
// name. The shell's pages run without evaluated code, so the build replaces that one expression
// with an ordinary function in the same closure; the name stays available as __KityClassName.

const EVALUATED_CONSTRUCTOR = /var KityClass = eval\("\(function " \+ classname \+ "\( __inherit__flag \) \{"[^\n]*?"\}\)"\);/;

const PLAIN_CONSTRUCTOR =
  "var KityClass = function (__inherit__flag) {" +
  " if (__inherit__flag != KITY_INHERIT_FLAG) { KityClass.__KityConstructor.apply(this, arguments); }" +
  " this.__KityClassName = KityClass.__KityClassName; };";

/** Returns kity's source without its evaluated constructor; throws when the expression is not found once. */
export function patchKitySource(source: string): string {
  const matches = source.match(new RegExp(EVALUATED_CONSTRUCTOR.source, "g")) ?? [];
  if (matches.length !== 1) throw new Error(`kity: expected one evaluated class constructor, found ${matches.length}`);
  const patched = source.replace(EVALUATED_CONSTRUCTOR, PLAIN_CONSTRUCTOR);
  if (/\beval\s*\(/.test(patched)) throw new Error("kity: evaluated code remains after the patch");
  return patched;
}
