// A text with the pieces that match the searched keyword marked. Built from text nodes only:
// snippets come from the user's files and never reach the page as HTML.
import { useMemo } from "react";
import { highlightSegments } from "./highlight";

export function HighlightedText({ text, keyword }: { text: string; keyword: string }) {
  const segments = useMemo(() => highlightSegments(text, keyword), [text, keyword]);
  return (
    <>
      {segments.map((segment, index) =>
        segment.hit ? (
          <mark key={index} className="rounded-sm bg-yellow-200 px-0.5 text-inherit dark:bg-yellow-500/40">
            {segment.text}
          </mark>
        ) : (
          segment.text
        ),
      )}
    </>
  );
}
