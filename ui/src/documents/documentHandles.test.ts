// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { preferEditHandle, preferViewHandle, registerDocumentHandle, type DocumentHandle } from "./documentHandles";

describe("document handles", () => {
  const unregisters: (() => void)[] = [];
  const register = (slot: "edit" | "view", handle: DocumentHandle) => {
    const unregister = registerDocumentHandle(slot, handle);
    unregisters.push(unregister);
    return unregister;
  };
  afterEach(() => unregisters.splice(0).forEach((unregister) => unregister()));

  it("prefers the slot asked for and falls back to the other", () => {
    const edit: DocumentHandle = {};
    const view: DocumentHandle = {};
    expect(preferEditHandle()).toBeNull();
    register("view", view);
    expect(preferEditHandle()).toBe(view);
    register("edit", edit);
    expect(preferEditHandle()).toBe(edit);
    expect(preferViewHandle()).toBe(view);
  });

  it("a stale unregister leaves the handle that replaced it", () => {
    const first: DocumentHandle = {};
    const second: DocumentHandle = {};
    const unregisterFirst = register("view", first);
    const unregisterSecond = register("view", second);
    unregisterFirst();
    expect(preferViewHandle()).toBe(second);
    unregisterSecond();
    expect(preferViewHandle()).toBeNull();
  });
});
