import { act, render } from "@testing-library/react";
import { createHashRouter, createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, expect, it } from "vitest";
import { useDocumentStore } from "../../stores/documentStore";
import { useUnsavedPromptStore } from "../../stores/unsavedPromptStore";
import { useFollowLocation } from "./useFollowLocation";

function Follower() {
  useFollowLocation();
  return null;
}

const route = (path: string) => `/docs?${new URLSearchParams({ file: path, src: "local" })}`;
const ROUTES = [{ path: "/docs", element: <Follower /> }];

afterEach(() => useUnsavedPromptStore.getState().answer("cancel"));

type AnyRouter = ReturnType<typeof createMemoryRouter>;

/** Resolves once the router's location has (or already had) the query string `search` or not. */
function routerAt(router: AnyRouter, search: string, wanted = true): Promise<void> {
  const there = () => (router.state.location.search === search) === wanted;
  return new Promise((resolve) => {
    if (there()) return resolve();
    const stop = router.subscribe(() => {
      if (!there()) return;
      stop();
      resolve();
    });
  });
}

// Two ways to ask for a note: the page's own navigation (a new history entry with a key of its
// own) and the address's hash set from outside (a pop that carries no key, so two such visits to
// the same note look alike to the router).
const visits = [
  ["a navigation of the page", () => createMemoryRouter(ROUTES, { initialEntries: [route("/vault/a.md")] }),
    (router: AnyRouter, to: string) => void router.navigate(to)],
  ["the address's hash", () => {
    window.location.hash = `#${route("/vault/a.md")}`;
    return createHashRouter(ROUTES);
  }, (_router: unknown, to: string) => {
    window.location.hash = `#${to}`;
  }],
] as const;

it.each(visits)("asks again, twice in a row, about a note asked for again by %s before the page showed the location put back by a cancel", async (_name, makeRouter, visit) => {
  useDocumentStore.setState({ path: "/vault/a.md", name: "a.md", isDirty: true, content: "typed", baseline: "" });
  const router = makeRouter();
  const putBack = route("/vault/a.md").slice("/docs".length);
  render(<RouterProvider router={router} />);

  await act(async () => {
    visit(router, route("/vault/b.md"));
    await routerAt(router, putBack, false);
  });
  expect(useUnsavedPromptStore.getState().asking).toBe(true);

  for (let again = 0; again < 2; again++) {
    // Everything in one act: React renders once at its end, so the put-back location and the
    // next visit reach the page together, as on a machine too slow to render in between.
    await act(async () => {
      useUnsavedPromptStore.getState().answer("cancel");
      await routerAt(router, putBack);
      visit(router, route("/vault/b.md"));
      await routerAt(router, putBack, false);
    });
    expect(useUnsavedPromptStore.getState().asking, `visit ${again + 2}`).toBe(true);
    expect(useDocumentStore.getState().path).toBe("/vault/a.md");
  }
});
