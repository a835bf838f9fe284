// The plain-text path: every extension without a reader of its own (md, txt, csv, html, json,
// unknown or none) is answered with the file's text as it is: no trimming, no line-end changes,
// a byte-order mark kept. Parser "text".
#pragma once

#include <string>

#include "convert/convert.h"

namespace brenlo {

// Fails with the invalid-argument errors "文件不存在：'<path>'" (no metadata either) and
// "文本文件 '<path>' 超过 64 MB 的解析上限", or the internal error
// "以文本方式读取 '<path>' 失败：<reason>（可能是二进制、被占用或非 UTF-8）".
Result<ConvertedDocument> plain_text_document(const SourceFile& source);

}  // namespace brenlo
