import { act, render } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, expect, it } from "vitest";
import { useDocumentStore } from "../../stores/documentStore";
import { useUnsavedPromptStore } from "../../stores/unsavedPromptStore";
import { useFollowLocation } from "./useFollowLocation";

function Follower() {
  useFollowLocation();
  return null;
}

const route = (path: string) => `/docs?${new URLSearchParams({ file: path, src: "local" })}`;

afterEach(() => useUnsavedPromptStore.getState().answer("cancel"));

it("asks again about a note asked for again before the page showed the location put back by a cancel", async () => {
  useDocumentStore.setState({ path: "/vault/a.md", name: "a.md", isDirty: true, content: "typed", baseline: "" });
  const router = createMemoryRouter([{ path: "/docs", element: <Follower /> }], { initialEntries: [route("/vault/a.md")] });
  render(<RouterProvider router={router} />);

  await act(() => router.navigate(route("/vault/b.md")));
  expect(useUnsavedPromptStore.getState().asking).toBe(true);

  await act(async () => {
    useUnsavedPromptStore.getState().answer("cancel");
    while (router.state.location.search !== route("/vault/a.md").slice("/docs".length)) await Promise.resolve();
    void router.navigate(route("/vault/b.md"));
  });
  expect(useUnsavedPromptStore.getState().asking).toBe(true);
  expect(useDocumentStore.getState().path).toBe("/vault/a.md");
});
