/*
 * Checks the text that errors render to in the current UI language, and how a language setting is
 * read. The rendering cases are rows of a table: each sets the language, renders one error and
 * compares the whole string. The parsing test is separate and calls the parser directly.
 */
#include <gtest/gtest.h>

#include "lib/app_error.h"
#include "lib/ui_language.h"
#include "support/language_guard.h"

namespace brenlo {
namespace {

// The english flag selects the UI language, not necessarily the language of the result: errors
// from invalid_argument and internal_error keep their Chinese prefix even when it is true.
struct RenderCase {
  AppError error;
  bool english;
  std::string expected;
};

class RenderTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTest, RendersInTheUiLanguage) {
  const RenderCase& c = GetParam();
  // The language is not an argument of render_app_error, so it has to be set before the call.
  LanguageGuard guard(c.english);
  EXPECT_EQ(render_app_error(c.error), c.expected);
}

// The rows contrast two kinds of message. invalid_input trims its detail and drops the colon when
// nothing is left, while invalid_argument keeps " kept " with its spaces and leaves the colon
// after an empty text. An encrypted document ignores its detail.
INSTANTIATE_TEST_SUITE_P(
    AllVariants, RenderTest,
    ::testing::Values(
        RenderCase{invalid_input(" \t文件路径为空\u3000"), false, "参数不合法：文件路径为空"},
        RenderCase{invalid_input(" 文件路径为空 "), true, "Invalid input: 文件路径为空"},
        RenderCase{invalid_input(" \t\u3000\n"), false, "参数不合法"},
        RenderCase{invalid_input("\u3000"), true, "Invalid input"},
        RenderCase{classified_error(ErrorKind::EncryptedDocument, "detail"), false,
                   "不支持加密或带密码的文档"},
        RenderCase{classified_error(ErrorKind::EncryptedDocument, "detail"), true,
                   "Encrypted or password-protected documents are not supported"},
        RenderCase{invalid_argument("未配置远程服务地址"), true, "参数不合法：未配置远程服务地址"},
        RenderCase{invalid_argument(" kept "), false, "参数不合法： kept "},
        RenderCase{invalid_argument(""), false, "参数不合法："},
        RenderCase{internal_error("boom"), true, "内部错误：boom"},
        RenderCase{classified_error(ErrorKind::Internal, "boom"), false, "内部错误：boom"},
        RenderCase{classified_error(ErrorKind::Internal, "boom"), true, "Internal error: boom"},
        RenderCase{classified_error(ErrorKind::NotFound, "x"), true, "Not found: x"},
        RenderCase{classified_error(ErrorKind::LimitExceeded, "x"), false, "文档超出解析限制：x"},
        RenderCase{classified_error(ErrorKind::PdfEngineUnavailable, ""), true,
                   "Failed to load the PDF engine"},
        RenderCase{classified_error(ErrorKind::NetworkFailure, "x"), false, "网络请求失败：x"},
        RenderCase{classified_error(ErrorKind::AuthFailure, "x"), true, "Authentication failed: x"}),
    [](const ::testing::TestParamInfo<RenderCase>& info) { return "case" + std::to_string(info.index); });

// Spaces, letter case and the choice of "_" or "-" do not matter, so " En_Us " reads as en-us.
// Anything else, including "en-GB" and an empty string, falls back to Chinese without an error.
TEST(ParseUiLanguage, OnlyEnglishAndEnUsReadAsEnglish) {
  for (const char* english : {" En_Us ", "EN", "en", "en-US", "\u3000en-us\n"}) {
    EXPECT_EQ(parse_ui_language(english), UiLanguage::English) << english;
  }
  for (const char* chinese : {"en-GB", "english", "zh-CN", "", "e n", "fr"}) {
    EXPECT_EQ(parse_ui_language(chinese), UiLanguage::Chinese) << chinese;
  }
}

}  // namespace
}  // namespace brenlo
