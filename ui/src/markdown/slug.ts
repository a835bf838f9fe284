// Heading slugs: the ids that headings carry in rendered notes and that outline entries point at.

/**
 * The slug of a heading's text: lower case, trimmed, every character dropped that is not an ASCII
 * word character, a CJK ideograph (U+4E00–U+9FA5), "-" or white space; white-space runs become
 * "-" and runs of "-" collapse. A heading with nothing but hyphens left (punctuation only) is
 * "section".
 */
export function headingSlug(text: string): string {
  const slug = text
    .toLowerCase()
    .trim()
    .replace(/[^\w\u4e00-\u9fa5\s-]/g, "")
    // White-space runs becoming "-" and runs of "-" collapsing, in one replacement: a run of
    // white space and hyphens comes out as one "-" either way.
    .replace(/[\s-]+/g, "-");
  return /^-*$/.test(slug) ? "section" : slug;
}

/**
 * Numbers repeated slugs within one note, so that every heading gets an id of its own: the first
 * "intro" stays "intro", the next ones become "intro-1", "intro-2". One counter per rendering.
 */
export class SlugCounter {
  private readonly seen = new Map<string, number>();

  next(slug: string): string {
    const repeats = this.seen.get(slug) ?? 0;
    this.seen.set(slug, repeats + 1);
    return repeats === 0 ? slug : `${slug}-${repeats}`;
  }
}
