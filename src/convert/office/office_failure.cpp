/*
 * Turns failures into message text, either as the program's error for an exceeded limit or as
 * plain text for each kind.
 */
#include "convert/office/office_failure.h"

namespace brenlo::office {

std::string over_limit_detail(std::uint64_t value, std::uint64_t max) {
  return std::to_string(value) + " 超过上限 " + std::to_string(max);
}

AppError limit_error(const Failure& failure) {
  return invalid_argument("文档超出 " + std::string(kConverterName) + " 安全限制 '" + failure.limit + "'：" + failure.detail);
}

std::string failure_text(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::Encrypted: return "不支持加密或带密码的 Office 文档";
    case FailureKind::LimitExceeded: return "超出安全限制 '" + failure.limit + "'：" + failure.detail;
    // Leaves the switch for the final return, where the detail already is the whole message.
    case FailureKind::Other: break;
  }
  return failure.detail;
}

}  // namespace brenlo::office
