// A note that mixes line breaks ("\r\n" on some lines, "\n" on others) keeps each line's own
// break. The source editor holds lines, not breaks, and writes its text with "\n"; the text it
// hands over is given back the note's breaks: the lines before and after the edited ones keep
// theirs, the edited lines take those of the lines they replace (else their neighbour's).

export interface LineBreakKeeper {
  /** `text`, whose lines end in "\n", with the loaded text's breaks where its lines are the loaded ones. */
  restore(text: string): string;
}

const BREAK = /\r\n|\n/g;

/** Keeps the breaks of `original` when it mixes "\r\n" and "\n"; null when it does not. */
export function keepMixedLineBreaks(original: string): LineBreakKeeper | null {
  const crlf = original.split("\r\n").length - 1;
  const all = original.split("\n").length - 1;
  if (crlf === 0 || crlf === all) return null;
  const lines = original.split(BREAK);
  const breaks = original.match(BREAK) ?? [];
  const plain = lines.join("\n");
  return {
    restore(text) {
      if (text === plain) return original;
      const edited = text.split("\n");
      const shorter = Math.min(lines.length, edited.length);
      let prefix = 0;
      while (prefix < shorter && lines[prefix] === edited[prefix]) prefix++;
      let suffix = 0;
      while (suffix < shorter - prefix && lines[lines.length - 1 - suffix] === edited[edited.length - 1 - suffix]) suffix++;
      const parts: string[] = [];
      let usual = breaks[0] ?? "\n";
      for (let at = 0; at < edited.length - 1; at++) {
        // The line's counterpart in the loaded text: the same line before and after the edit,
        // the line at the same place within it.
        const loaded = at < edited.length - suffix ? at : lines.length - (edited.length - at);
        const lineBreak = loaded < breaks.length && (at < prefix || at >= edited.length - suffix || loaded < lines.length - suffix) ? breaks[loaded] : usual;
        usual = lineBreak;
        parts.push(edited[at], lineBreak);
      }
      parts.push(edited[edited.length - 1]);
      return parts.join("");
    },
  };
}
