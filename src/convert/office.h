// The office branch of conversion: the 18 office extensions (Word, PowerPoint, Excel,
// OpenDocument, RTF). Every text it makes carries OFFICE_PARSER_ID.
#pragma once

#include <string>
#include <string_view>

#include "convert/convert.h"

namespace brenlo {

// No office reader is built into the program yet: every office document fails with the internal
// error ".<extension> 没有可用的兼容解析器".
Result<ConvertedDocument> office_to_markdown(const std::string& path, std::string_view extension,
                                             bool english);

}  // namespace brenlo
