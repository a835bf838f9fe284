import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { installFakeShell, type FakeShell } from "../../testing/fakeShell";
import { I18nProvider } from "../../i18n/I18nProvider";
import { documentRoute } from "../../common/navigation";
import { initialRepositoryState, useRepositoryStore } from "../../stores/repositoryStore";
import { initialDataSourceState, useDataSourceStore } from "../../stores/dataSourceStore";
import { initialDocumentState, useDocumentStore } from "../../stores/documentStore";
import { useEditorModeStore } from "../../stores/editorModeStore";
import DocsPage from "./DocsPage";

vi.mock("../../links/documentLinks", () => ({ activateLink: vi.fn(), openWikiTarget: vi.fn() }));

const NOTE = "/data/a/first.md";
const TEXT = "# First heading\n\nSome words.\n";

const repository = {
  id: "a",
  name: "仓库 a",
  kind: "local",
  local: { root_path: "/data/a", ignore: [] },
  remote: { base_url: "http://h", project_id: null, timeout_ms: 10000, verify_tls: true, has_token: false, token_hint: null },
  proxy: { enabled: false, url: null, bypass_local: true },
  created_at: "c",
  updated_at: "u",
};

/** Every outline worker the page starts (none answers: the outline is not under test here). */
const startedWorkers: unknown[] = [];
class FakeWorker {
  constructor() {
    startedWorkers.push(this);
  }
  postMessage() {}
  addEventListener() {}
  terminate() {}
}

let shell: FakeShell;

beforeEach(() => {
  startedWorkers.length = 0;
  vi.stubGlobal("Worker", FakeWorker);
  useRepositoryStore.setState(initialRepositoryState());
  useDataSourceStore.setState(initialDataSourceState());
  useDocumentStore.setState(initialDocumentState());
  useEditorModeStore.getState().setMode("wysiwyg");
  shell = installFakeShell({
    list_repositories: () => ({ repositories: [repository], active_id: "a" }),
    list_offline_drafts: () => [],
    read_document: ({ path }) => ({ path, name: "first.md", content: TEXT, size: TEXT.length, modified_at: "t0", version: "v0" }),
  });
});

afterEach(() => {
  cleanup();
  shell.remove();
  vi.unstubAllGlobals();
});

describe("the documents page at start", { timeout: 60_000 }, () => {
  it("starts no outline worker until a note opens, then shows the note in the editor loaded for it", async () => {
    await act(() => useRepositoryStore.getState().load());
    expect(useDataSourceStore.getState().activeRepository?.id).toBe("a");
    const router = createMemoryRouter([{ path: "/docs", element: <DocsPage /> }], { initialEntries: ["/docs"] });
    render(
      <I18nProvider>
        <RouterProvider router={router} />
      </I18nProvider>,
    );
    await screen.findByTestId("no-document");
    expect(startedWorkers).toHaveLength(0);

    await act(() => router.navigate(documentRoute({ path: NOTE, source: "local" })));
    await waitFor(() => expect(document.querySelector(".wysiwyg-surface h1")?.textContent).toBe("First heading"), { timeout: 30_000 });
    expect(screen.queryByTestId("no-document")).toBeNull();
    await waitFor(() => expect(startedWorkers).toHaveLength(1));
    await waitFor(() => expect(screen.getByTestId("docs-loading").hidden).toBe(true));
  });
});
