/*
 * Builds error values and turns them into the text shown to the user. The factories fix the
 * variant, and rendering branches on it: two variants put a fixed Chinese prefix before the
 * message, while a classified error combines a label in the UI language with its trimmed detail.
 */
#include "lib/app_error.h"

#include "lib/text.h"
#include "lib/ui_language.h"

namespace brenlo {

// Shares its kind with invalid_input but not its variant, so the two render differently and never
// compare equal.
AppError invalid_argument(std::string message) {
  return {AppError::Variant::InvalidArgument, ErrorKind::InvalidInput, std::move(message)};
}

AppError invalid_input(std::string detail) {
  return classified_error(ErrorKind::InvalidInput, std::move(detail));
}

AppError internal_error(std::string message) {
  return {AppError::Variant::Internal, ErrorKind::Internal, std::move(message)};
}

AppError classified_error(ErrorKind kind, std::string detail) {
  return {AppError::Variant::Classified, kind, std::move(detail)};
}

std::string_view error_kind_label(ErrorKind kind, bool english) {
  switch (kind) {
    case ErrorKind::InvalidInput: return english ? "Invalid input" : "参数不合法";
    case ErrorKind::NotFound: return english ? "Not found" : "找不到目标";
    case ErrorKind::Internal: return english ? "Internal error" : "内部错误";
    case ErrorKind::LimitExceeded:
      return english ? "Document exceeds parsing limits" : "文档超出解析限制";
    case ErrorKind::EncryptedDocument:
      return english ? "Encrypted or password-protected documents are not supported"
                     : "不支持加密或带密码的文档";
    case ErrorKind::PdfEngineUnavailable:
      return english ? "Failed to load the PDF engine" : "未能加载 PDF 引擎";
    case ErrorKind::NetworkFailure: return english ? "Network request failed" : "网络请求失败";
    case ErrorKind::AuthFailure: return english ? "Authentication failed" : "鉴权失败";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return english ? "Internal error" : "内部错误";
}

std::string render_app_error(const AppError& error) {
  switch (error.variant) {
    case AppError::Variant::InvalidArgument: return "参数不合法：" + error.message;
    case AppError::Variant::Internal: return "内部错误：" + error.message;
    case AppError::Variant::Classified: break;
  }
  const bool english = ui_language_is_english();
  std::string text(error_kind_label(error.kind, english));
  const std::string_view detail = trim_unicode(error.message);
  // An encrypted document drops its detail, and a blank detail adds no dangling colon. In English,
  // a NetworkFailure with " timeout " gives "Network request failed: timeout".
  if (error.kind == ErrorKind::EncryptedDocument || detail.empty()) return text;
  text += english ? ": " : "：";
  text += detail;
  return text;
}

}  // namespace brenlo
