// The error value of every command. A failed command reaches the front end as one text, made by
// render_app_error; there is no code or structure beside it.
//
// Three variants: InvalidArgument and Internal always render in Chinese ("参数不合法：" / "内部错误："
// followed by the untrimmed message); Classified renders its ErrorKind label in the UI language,
// followed by the trimmed detail after "：" (Chinese) or ": " (English), or the label alone.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace brenlo {

enum class ErrorKind : std::uint8_t {
  InvalidInput = 0,
  NotFound = 1,
  Internal = 2,
  LimitExceeded = 3,
  EncryptedDocument = 4,
  PdfEngineUnavailable = 5,
  NetworkFailure = 6,
  AuthFailure = 7,
};

struct AppError {
  enum class Variant : std::uint8_t { InvalidArgument, Internal, Classified };

  Variant variant = Variant::Internal;
  ErrorKind kind = ErrorKind::Internal;  // meaningful for Classified only
  std::string message;                   // the message, or the detail of a Classified error

  bool operator==(const AppError&) const = default;
};

template <typename T>
using Result = std::expected<T, AppError>;

// Variant InvalidArgument: always "参数不合法：" + message.
AppError invalid_argument(std::string message);
// Variant Classified of kind InvalidInput: follows the UI language.
AppError invalid_input(std::string detail);
// Variant Internal: always "内部错误：" + message.
AppError internal_error(std::string message);
// Variant Classified of any kind.
AppError classified_error(ErrorKind kind, std::string detail);

// The label of a kind in the given language.
std::string_view error_kind_label(ErrorKind kind, bool english);

// The error's text; reads the UI language for Classified errors only. Never fails.
std::string render_app_error(const AppError& error);

// Unexpected: shorthand for returning an error from a function whose result is Result<T>.
inline std::unexpected<AppError> fail(AppError error) { return std::unexpected(std::move(error)); }

}  // namespace brenlo
