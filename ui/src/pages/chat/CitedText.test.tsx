import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";
import { CitedText } from "./CitedText";

const links = vi.hoisted(() => ({ activateLink: vi.fn(async () => {}), openWikiTarget: vi.fn(async () => {}) }));
vi.mock("../../links/documentLinks", () => links);

const ANSWER = "[设置](#/settings)，[笔记](concepts/tides.md)，[网站](https://example.org/)，[[潮汐]]，[文档](#/docs?file=x)。";

beforeEach(() => {
  window.location.hash = "#/chat";
  links.activateLink.mockClear();
  links.openWikiTarget.mockClear();
});

afterEach(cleanup);

it("opens notes and web pages from an answer, and never moves the app to another page", () => {
  const { container } = render(<CitedText text={ANSWER} citations={[]} onOpen={() => {}} />);
  const link = (text: string) => [...container.querySelectorAll("a")].find((anchor) => anchor.textContent === text)!;
  for (const text of ["设置", "笔记", "网站", "潮汐", "文档"]) {
    expect(fireEvent.click(link(text))).toBe(false);  // the webview follows none of them
  }
  expect(window.location.hash).toBe("#/chat");
  expect(links.activateLink.mock.calls).toEqual([["concepts/tides.md"], ["https://example.org/"]]);
  expect(links.openWikiTarget.mock.calls).toEqual([["潮汐"]]);
});
