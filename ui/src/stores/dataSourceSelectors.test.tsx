import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { BROWSER_DEFAULT_CONFIG } from "../lib/commands/repositoryRecords";
import { initialDataSourceState, useDataSourceStore } from "./dataSourceStore";
import { currentRepository } from "./dataSourceSelectors";

function RepositoryName() {
  const repository = useDataSourceStore(currentRepository);
  return <p>{repository?.name ?? "none"}</p>;
}

afterEach(() => {
  cleanup();
  useDataSourceStore.setState(initialDataSourceState());
});

describe("currentRepository as a store selector", () => {
  // Between loading the settings and choosing the active repository, the repository is the one
  // the settings describe; a selector answering a new object each call would render without end.
  it("answers the same repository for the same settings, and renders once settled", () => {
    const config = { ...BROWSER_DEFAULT_CONFIG };
    const state = { ...initialDataSourceState(), config };
    expect(currentRepository(state)).toBe(currentRepository({ ...state }));
    expect(currentRepository({ ...state, config: { ...config } })).not.toBe(currentRepository(state));

    useDataSourceStore.setState(state);
    render(<RepositoryName />);
    expect(screen.getByText("本地仓库")).toBeTruthy();
  });
});
