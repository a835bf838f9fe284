// The open note's outline, kept in step with its text off the page's thread.
import { useDeferredValue, useEffect, useRef, useState } from "react";
import { splitFrontMatter } from "../../markdown/frontMatter";
import { OutlineBuilder, startOutlineWorker } from "../../markdown/outlineBuilder";
import { useDocumentStore } from "../../stores/documentStore";

/**
 * Keeps the outline in step with the text (front matter removed), built off the page's thread
 * from the deferred text, so that the rendered view's parse of the same text can serve when
 * there is one. A newly opened note's outline replaces whatever was asked for before it.
 */
export default function OutlineKeeper(): null {
  // Deferred together, so that a new note's number never comes with the text of the one before.
  const content = useDeferredValue(useDocumentStore((state) => state.content));
  const revision = useDeferredValue(useDocumentStore((state) => state.revision));
  const [builder, setBuilder] = useState<OutlineBuilder | null>(null);
  const outlinedRevision = useRef(-1);
  useEffect(() => {
    const started = new OutlineBuilder(startOutlineWorker(), (toc) => useDocumentStore.getState().setToc(toc));
    setBuilder(started);
    return () => started.stop();
  }, []);
  useEffect(() => {
    if (!builder) return;
    const newNote = outlinedRevision.current !== revision;
    outlinedRevision.current = revision;
    builder.request(splitFrontMatter(content).body, newNote);
  }, [builder, content, revision]);
  return null;
}
