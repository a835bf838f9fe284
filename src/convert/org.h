// Org files to Markdown, line by line: src/example/quote blocks become fenced code, the title and
// other "#+KEY: value" directives become a heading or a bold label, Org headings become Markdown
// headings, table rules with "+" crossings become Markdown rules and Org links Markdown links.
// Every other line passes through unchanged. Parser "org".
#pragma once

#include <string>
#include <string_view>

#include "convert/convert.h"

namespace brenlo {

// Fails only when the file cannot be read as UTF-8 text (missing, not UTF-8, over 64 MiB), with
// the internal error "读取 Org 文件 '<path>' 失败：<reason>".
Result<ConvertedDocument> org_to_markdown(const SourceFile& source);

// The conversion of an Org text already read.
std::string org_text_to_markdown(std::string_view text);

// Rewrites "[[target][label]]" as "[label](target)" and "[[target]]" as "<target>", left to right;
// an unclosed "[[" and what follows it stay as they are.
std::string convert_org_links(std::string_view line);

}  // namespace brenlo
