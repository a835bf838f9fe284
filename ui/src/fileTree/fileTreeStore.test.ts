// @vitest-environment node
import { describe, expect, it } from "vitest";
import { useDataSourceStore } from "../stores/dataSourceStore";
import { useFileTreeStore } from "./fileTreeStore";

describe("fileTreeStore", () => {
  it("keeps the same set when every folder is expanded already, so the tree does not redraw", () => {
    const store = useFileTreeStore.getState();
    store.expandDirs("docs", ["a", "a/b"]);
    const expanded = useFileTreeStore.getState().expandedDirs.docs;
    useFileTreeStore.getState().expandDirs("docs", ["a/b"]);
    expect(useFileTreeStore.getState().expandedDirs.docs).toBe(expanded);
    useFileTreeStore.getState().toggleDir("docs", "a");
    expect([...useFileTreeStore.getState().expandedDirs.docs]).toEqual(["a/b"]);
  });

  it("collapses both trees when the repository's lists are cleared, leaving sort modes alone", () => {
    useFileTreeStore.getState().expandDirs("docs", ["x"]);
    useFileTreeStore.getState().expandDirs("km", ["maps"]);
    useFileTreeStore.getState().setSort("km", "timeDesc");
    useDataSourceStore.getState().resetRepositoryScopedState();
    const { expandedDirs, sortMode } = useFileTreeStore.getState();
    expect([expandedDirs.docs.size, expandedDirs.km.size]).toEqual([0, 0]);
    expect(sortMode.km).toBe("timeDesc");
  });
});
