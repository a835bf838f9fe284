// The typography plugin's styles, changed where they cost a long note dearly. Its blockquote quotes
// were put on the first and last paragraph *of its type* in a quotation: the engine then tests
// every paragraph of a rendered note or editor for it and counts them all as depending on their
// later siblings, so each block appended to a long note (the WYSIWYG editor reads a long note in
// slices) restyled every block before it. The quotes go on the quotation's first and last child
// paragraph instead, which looks the same for a paragraph quoted alone or among paragraphs.
export default {
  theme: {
    extend: {
      typography: {
        DEFAULT: {
          css: {
            "blockquote p:first-of-type::before": null,
            "blockquote p:last-of-type::after": null,
            "blockquote > p:first-child::before": { content: "open-quote" },
            "blockquote > p:last-child::after": { content: "close-quote" },
          },
        },
      },
    },
  },
};
