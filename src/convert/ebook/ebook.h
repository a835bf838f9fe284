// E-book conversion: an EPUB or MOBI file to one Markdown text with parser "epub" or "mobi".
//
// The text starts with the book header (ebook_text.h): title, format, author, language and
// publisher. An EPUB then has one "## Chapter <n> · <path>" section per spine item that yields
// text, numbered by spine position; a MOBI has its whole text after the header.
//
// E-books are refused when they are not a regular file or exceed 100 MiB; an EPUB's archive is
// checked entry by entry (count, safe names, text entries over 16 MiB, 512 MiB in total, ratio
// over 200) before anything is decoded, and decoding holds every entry to its declared size; a
// MOBI is refused when it has DRM or declares more than 32 MiB of text. The output never exceeds
// 32 MiB. Headings are English in both UI languages; messages are Chinese. Blocking.
#pragma once

#include <string>

#include "convert/convert.h"

namespace brenlo {

Result<ConvertedDocument> epub_to_text(const SourceFile& source);
Result<ConvertedDocument> mobi_to_text(const SourceFile& source);

}  // namespace brenlo
