// Test files share their worker (and so one jsdom document and the installed packages) instead of
// each starting a process of its own, which cost more than the tests themselves. What one file may
// leave behind is put back before the next begins, so that every file starts as it would alone:
// the project's own modules are evaluated afresh (a file's module mocks then take hold, and stores
// start empty), stubbed globals and patched DOM prototypes are restored, and the document, the
// storage, the address and the selection are emptied.
import { cleanup } from "@testing-library/react";
import { vi } from "vitest";
import { BRIDGE_GLOBAL } from "../shell/bridge";

type Descriptors = Map<PropertyKey, PropertyDescriptor>;

interface PristineDom {
  href: string;
  rootAttributes: Array<[string, string]>;
  prototypes: Map<object, Descriptors>;
}

// Kept on the global object: this module is evaluated again for every file, the worker is not.
const PRISTINE_KEY = Symbol.for("brenlo.testing.pristineDom");

function ownDescriptors(target: object): Descriptors {
  return new Map(Reflect.ownKeys(target).map((key) => [key, Reflect.getOwnPropertyDescriptor(target, key)!]));
}

// The objects tests patch: the prototypes of the DOM's interfaces (Element, Range, HTMLCanvasElement…),
// the navigator and the document itself.
function patchableObjects(): object[] {
  const interfacePrototypes = Object.getOwnPropertyNames(globalThis)
    .filter((name) => /^[A-Z]/.test(name))
    .map((name) => (globalThis as Record<string, unknown>)[name])
    .filter((value): value is { prototype: object } => typeof value === "function" && typeof value.prototype === "object" && value.prototype !== null)
    .map((value) => value.prototype);
  return [...new Set([...interfacePrototypes, navigator, document])];
}

function recordPristineDom(): PristineDom {
  return {
    href: location.href,
    rootAttributes: [...document.documentElement.attributes].map((attribute) => [attribute.name, attribute.value]),
    prototypes: new Map(patchableObjects().map((target) => [target, ownDescriptors(target)])),
  };
}

function restoreDescriptors(target: object, pristine: Descriptors): void {
  for (const key of Reflect.ownKeys(target)) {
    if (!pristine.has(key)) Reflect.deleteProperty(target, key);
  }
  for (const [key, descriptor] of pristine) {
    const current = Reflect.getOwnPropertyDescriptor(target, key);
    const changed =
      current === undefined ||
      current.value !== descriptor.value ||
      current.get !== descriptor.get ||
      current.set !== descriptor.set;
    if (changed) Reflect.defineProperty(target, key, descriptor);
  }
}

function restoreDom(pristine: PristineDom): void {
  cleanup();
  document.getSelection()?.removeAllRanges();
  document.head.replaceChildren();
  document.body.replaceChildren();
  for (const attribute of [...document.body.attributes]) document.body.removeAttribute(attribute.name);
  const root = document.documentElement;
  for (const attribute of [...root.attributes]) root.removeAttribute(attribute.name);
  for (const [name, value] of pristine.rootAttributes) root.setAttribute(name, value);
  document.title = "";
  localStorage.clear();
  sessionStorage.clear();
  history.replaceState(null, "", pristine.href);
  delete (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL];
  for (const [target, descriptors] of pristine.prototypes) restoreDescriptors(target, descriptors);
}

/** Puts the worker back as a fresh one would be; runs before each test file's own modules load. */
export function startFreshTestFile(): void {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
  vi.resetModules();
  if (typeof document === "undefined") return;
  const store = globalThis as unknown as Record<symbol, PristineDom | undefined>;
  const pristine = store[PRISTINE_KEY];
  if (pristine === undefined) store[PRISTINE_KEY] = recordPristineDom();
  else restoreDom(pristine);
}
