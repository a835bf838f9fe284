#include "convert/office.h"

namespace brenlo {

Result<ConvertedDocument> office_to_markdown(const std::string&, std::string_view extension, bool) {
  return fail(internal_error("." + std::string(extension) + " 没有可用的兼容解析器"));
}

}  // namespace brenlo
