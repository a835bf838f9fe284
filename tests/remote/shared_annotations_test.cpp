// The annotation commands against the service double (load, save) and a fake shell (export's save
// dialog, flush's script hand-over).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "config/app_config.h"
#include "support/call_command.h"
#include "support/remote_double.h"
#include "support/temp_dir.h"

namespace brenlo {
namespace {

namespace fs = std::filesystem;
using testing::DoubleReply;
using testing::RemoteDouble;

// Replies are scripted by method and path, so the tests register them under these names and
// compare the last request's path with them.
constexpr char kLoadPath[] = "/dataapi/pdfannot";
constexpr char kSavePath[] = "/dataapi/saveannot";
// Compared as a whole string. A page without the hook evaluates to undefined instead of failing on
// a call to something that is not a function.
constexpr char kFlushScript[] =
    "window.__BRENLO_FLUSH_ANNOTATIONS__ ? window.__BRENLO_FLUSH_ANNOTATIONS__() : undefined";


// A shell with scripted dialogs and windows, recording what it was asked to do.
struct FakeShell {
  // The callbacks capture `this`, so the object has to stay where it was built. The mutex member
  // already rules out copying and moving it.
  FakeShell() {
    services.run_file_dialog = [this](const FileDialogRequest& request) {
      std::lock_guard lock(mutex);
      dialogs.push_back(request);
      // An empty optional plays the user closing the dialog without choosing.
      return dialog_answer;
    };
    services.window_labels = [this] {
      std::lock_guard lock(mutex);
      return open_windows;
    };
    services.evaluate_script = [this](std::string_view label, std::string script) -> Result<void> {
      std::lock_guard lock(mutex);
      // Recorded before the failure is decided, so a script that is then refused still counts as
      // handed over. The last flush case relies on this order.
      scripts.emplace_back(label, std::move(script));
      if (!script_failure.empty()) return fail(internal_error(script_failure));
      return {};
    };
  }

  ShellServices services;
  std::mutex mutex;
  std::optional<std::string> dialog_answer;
  std::vector<FileDialogRequest> dialogs;
  std::vector<std::string> open_windows;
  // Empty lets `evaluate_script` succeed; other text becomes its error message.
  std::string script_failure;
  std::vector<std::pair<std::string, std::string>> scripts;
};

// Settings travel through the saved configuration, not through arguments: `configure` saves them,
// then `call` runs a command by name against `app_`. Replies come from `service_`, dialogs and
// windows from `shell_`, and a test sets up either one before the call it concerns.
class SharedAnnotations : public ::testing::Test {
 protected:
  void SetUp() override {
    configure(service_.base_url());
    app_.shell = &shell_.services;
  }

  // Saves a whole new configuration each time, so nothing carries over from an earlier call.
  // Leaving out `project` puts "proj" back; `std::nullopt` saves a configuration without a
  // project.
  void configure(const std::string& base_url, std::optional<std::string> project = "proj") {
    AppConfig config;
    config.remote.base_url = base_url;
    config.remote.project_id = std::move(project);
    config.remote.token = "secret-token";
    config.remote.timeout_ms = 3000;
    // A fatal assertion returns from this function alone. After a failed save in the middle of a
    // test, the test body would still run on.
    ASSERT_TRUE(save_app_config(config).has_value());
  }

  testing::Answer call(const std::string& name, Json payload) {
    return testing::call_bound_command(app_, name, std::move(payload));
  }

  testing::Answer load() { return call("shared_annot_load", {{"furl", "/dataapi/document/42"}, {"filename", "报告.pdf"}}); }

  // The annotations are passed as a JSON string holding text, not as a nested object, which is why
  // malformed text can be sent too.
  testing::Answer save(const std::string& annotations = R"({"version":1})") {
    return call("shared_annot_save",
                {{"furl", "/dataapi/document/42"}, {"filename", "报告.pdf"}, {"annotations", annotations}});
  }

  // Sets the dialog's answer first, since the command asks for the path while it runs.
  // `std::nullopt` cancels; a path is taken as the user's choice.
  testing::Answer export_to(std::optional<std::string> chosen, const std::string& content = R"({"version": 1})") {
    shell_.dialog_answer = std::move(chosen);
    return call("export_annotations_to_file", {{"fileName", "报告.pdf.annotations.json"}, {"content", content}});
  }

  // Declared first, so it is built before the other members and outlives them, and is in place
  // when `SetUp` saves the settings.
  testing::IsolatedHome home_;
  RemoteDouble service_;
  FakeShell shell_;
  AppContext app_;
  testing::TempDir outside_;
};

struct LoadCase {
  std::string reply;
  std::string expected;  // the answer as compact JSON, or the error text
};

TEST_F(SharedAnnotations, LoadReadsTheStoredSetStrictly) {
  const std::string empty_set = R"({"version":null,"lastModified":null,"annotations":[]})";
  const std::string parse_failure = "内部错误：批注数据解析失败：";
  // A blank body or a bare null answers null, while an object without the three members answers
  // the empty set, so the two stay distinguishable. `version` must be a signed 64-bit integer:
  // -9223372036854775808 just fits, 9223372036854775808 is one too large. A null `annotations`
  // turns into an empty list, but an object or a string in its place is an error.
  const LoadCase cases[] = {
      {" \n\t ", "null"},
      {"  null \n", "null"},
      {"{}", empty_set},
      {R"({"annotations": null, "version": null, "lastModified": null})", empty_set},
      // Other members are dropped; the three come back in their own order, records untouched.
      {R"({"pdf": {"name": "a.pdf"}, "annotations": [{"id": "a1", "rects": [{"x": 1.5}], "extra": true}, 3],
          "exportedAt": "x", "lastModified": "2026-01-31T08:05:09.000Z", "version": 1})",
       R"({"version":1,"lastModified":"2026-01-31T08:05:09.000Z","annotations":[{"id":"a1","rects":[{"x":1.5}],"extra":true},3]})"},
      {R"({"version": -9223372036854775808})", R"({"version":-9223372036854775808,"lastModified":null,"annotations":[]})"},
      {R"({"annotations": {}})", parse_failure + "invalid type: map, expected a sequence"},
      {R"({"annotations": "[]"})", parse_failure + R"(invalid type: string "[]", expected a sequence)"},
      {R"({"version": 1.5})", parse_failure + "invalid type: floating point `1.5`, expected i64"},
      {R"({"version": "1"})", parse_failure + R"(invalid type: string "1", expected i64)"},
      {R"({"version": 9223372036854775808})", parse_failure + "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"lastModified": 5})", parse_failure + "invalid type: integer `5`, expected a string"},
      {"[]", parse_failure + "invalid type: sequence, expected struct SharedAnnotationSet"},
  };
  for (const LoadCase& row : cases) {
    service_.reply("POST", kLoadPath, {200, row.reply});
    const auto answer = load();
    // One string covers both outcomes, so a row that succeeds where an error is expected, or the
    // reverse, shows up as a plain text mismatch.
    EXPECT_EQ(answer.ok ? dump_compact(answer.value) : answer.error_text(), row.expected) << row.reply;
  }

  // For a body that is no JSON, the parser's own wording is left open: the text must start with
  // the usual prefix and have something after it.
  service_.reply("POST", kLoadPath, {200, "<html>"});
  const auto unreadable = load();
  ASSERT_FALSE(unreadable.ok);
  EXPECT_TRUE(unreadable.error_text().starts_with(parse_failure)) << unreadable.error_text();
  EXPECT_GT(unreadable.error_text().size(), parse_failure.size());
}

TEST_F(SharedAnnotations, RequestsCarryTheDocumentAndTheAnnotationsAsText) {
  service_.reply("POST", kLoadPath, {200, "{}"});
  ASSERT_TRUE(load().ok);
  auto request = service_.last_request();
  EXPECT_EQ(request.path, kLoadPath);
  // Compared as text, which fixes the member order and the absence of spaces, and shows the file
  // name going out unescaped.
  EXPECT_EQ(request.body, R"({"furl":"/dataapi/document/42","filename":"报告.pdf"})");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");

  // The document text goes out as a string member exactly as given, even when it is no JSON.
  service_.reply("POST", kSavePath, {200, R"({"code": 200})"});
  // Has a line break, an open comment and no closing brace. Parsing it and writing it out again
  // would fail or alter it, so the match below proves it is passed through.
  const std::string annotations = "{\"version\": 1,\n  \"annotations\": [] /* broken";
  const auto saved = save(annotations);
  ASSERT_TRUE(saved.ok) << saved.error_text();
  EXPECT_TRUE(saved.value.is_null());
  request = service_.last_request();
  EXPECT_EQ(request.path, kSavePath);
  // The expected value is the same text dumped as a JSON string, with its quotes and line break
  // escaped.
  EXPECT_EQ(request.body, R"({"furl":"/dataapi/document/42","filename":"报告.pdf","annotations":)" +
                              dump_compact(Json(annotations)) + "}");
  EXPECT_EQ(request.header("Authorization"), "Bearer secret-token");
}

struct SaveCase {
  std::string reply;
  std::string error;  // empty: the save succeeded
};

TEST_F(SharedAnnotations, SaveFailsOnlyOnACodeNamingANumberOtherThan200) {
  // The error shows the code as it stands in the reply: a string keeps its quotes and inner
  // spaces, and 500.0 keeps its fraction. `msg` follows if it is a string, even an empty one; a
  // missing or numeric `msg` gives the "unknown error" text. 200.0 equals 200 and passes, 200.5
  // does not.
  const SaveCase cases[] = {
      {R"({"code": 200, "msg": "ok"})", ""},
      // A reply that says nothing against the save confirms it: services answer a save this way.
      {"", ""},
      {"  \n", ""},
      {" null ", ""},
      {"null", ""},
      {"ok", ""},
      {"saved", ""},
      {"<html>stored</html>", ""},
      {R"([{"code": 500}])", ""},
      {R"("ok")", ""},
      {"42", ""},
      {R"({"msg": "x"})", ""},
      {"{}", ""},
      {R"({"code": "200", "msg": "x"})", ""},
      {R"({"code": 200.0, "msg": "x"})", ""},
      {R"({"code": true})", ""},
      {R"({"code": null, "msg": "x"})", ""},
      {R"({"code": "ok", "msg": "x"})", ""},
      {R"({"code": {"value": 500}})", ""},
      // A code naming another number reports a failure, whatever form it takes.
      {R"({"code": "500", "msg": "x"})", R"(内部错误：保存批注失败（"500"）：x)"},
      {R"({"code": " 403 "})", R"(内部错误：保存批注失败（" 403 "）：未知错误)"},
      {R"({"code": 500.0, "msg": "x"})", "内部错误：保存批注失败（500.0）：x"},
      {R"({"code": 200.5})", "内部错误：保存批注失败（200.5）：未知错误"},
      {R"({"code": 9223372036854775808, "msg": "x"})", "内部错误：保存批注失败（9223372036854775808）：x"},
      {R"({"code": 500})", "内部错误：保存批注失败（500）：未知错误"},
      {R"({"code": 500, "msg": 7})", "内部错误：保存批注失败（500）：未知错误"},
      {R"({"code": -1, "msg": ""})", "内部错误：保存批注失败（-1）："},
      {R"( {"msg": "无权保存", "code": 403} )", "内部错误：保存批注失败（403）：无权保存"},
  };
  for (const SaveCase& row : cases) {
    // The HTTP status is 200 for each row, so the body alone decides the outcome.
    service_.reply("POST", kSavePath, {200, row.reply});
    const auto answer = save();
    if (row.error.empty()) {
      EXPECT_TRUE(answer.ok && answer.value.is_null()) << row.reply << ": " << answer.error_text();
    } else {
      // "success" stands in for the missing error text, so a save that wrongly succeeds gives a
      // readable mismatch.
      EXPECT_EQ(answer.ok ? "success" : answer.error_text(), row.error) << row.reply;
    }
  }
}

TEST_F(SharedAnnotations, ServiceAndSettingFailuresAreReported) {
  service_.reply("POST", kLoadPath, {404, R"({"detail": "no such document"})"});
  service_.reply("POST", kSavePath, {404, R"({"detail": "no such document"})"});
  // The service's `detail` is not repeated for a 404; both commands name the same resource label
  // instead.
  EXPECT_EQ(load().error_text(), "内部错误：远程资源不存在：shared-annot");
  EXPECT_EQ(save().error_text(), "内部错误：远程资源不存在：shared-annot");

  // Taken after the two 404 exchanges. The equal count at the end proves that the setting errors
  // arise before anything is sent.
  const std::size_t sent = service_.requests().size();
  configure(service_.base_url(), std::nullopt);
  EXPECT_EQ(load().error_text(), "参数不合法：未配置远程项目 ID");
  // An address of spaces counts as unset. The default argument restores the project here, so the
  // error can only concern the address.
  configure("  ");
  EXPECT_EQ(save().error_text(), "参数不合法：未配置远程服务地址");
  EXPECT_EQ(service_.requests().size(), sent);
}

TEST_F(SharedAnnotations, ExportWritesTheChosenJsonFile) {
  const fs::path target = outside_ / "批注.json";
  // Cancelling is a success with a null value, not an error, and leaves no file behind.
  const auto cancelled = export_to(std::nullopt);
  ASSERT_TRUE(cancelled.ok) << cancelled.error_text();
  EXPECT_TRUE(cancelled.value.is_null());
  // A reference into the vector, which the next export may reallocate. Finish with it before
  // calling `export_to` again.
  const FileDialogRequest& dialog = shell_.dialogs.back();
  EXPECT_EQ(dialog.kind, FileDialogKind::SaveFile);
  EXPECT_EQ(dialog.extensions, std::vector<std::string>{"json"});
  EXPECT_EQ(dialog.default_name, "报告.pdf.annotations.json");
  EXPECT_FALSE(fs::exists(target));

  const auto written = export_to(target.string(), "{\n  \"version\": 1\n}");
  ASSERT_TRUE(written.ok) << written.error_text();
  // The answer is the chosen path, and the file holds the content with its line breaks and
  // indentation unchanged.
  EXPECT_EQ(written.value, target.string());
  EXPECT_EQ(testing::read_text(target), "{\n  \"version\": 1\n}");

  // A second export replaces the whole file, leaving nothing of the longer old text.
  ASSERT_TRUE(export_to(target.string(), "{}").ok);
  EXPECT_EQ(testing::read_text(target), "{}");
}

TEST_F(SharedAnnotations, ExportRefusalsAndWriteFailures) {
  const fs::path text_file = outside_ / "批注.txt";
  // The extension of the chosen path is checked as well, although the dialog was asked for json
  // files.
  EXPECT_EQ(export_to(text_file.string()).error_text(), "参数不合法：不允许的文件类型：.txt");
  EXPECT_FALSE(fs::exists(text_file));

  // A folder in the way cannot be replaced: the folder stays as it was, with no temporary file beside it.
  const fs::path folder = outside_ / "taken.json";
  fs::create_directory(folder);
  outside_.write("taken.json/keep.md", "kept");
  // The system's message is looked up rather than spelled out, because its wording differs between
  // platforms.
  EXPECT_EQ(export_to(folder.string()).error_text(),
            "内部错误：写入批注文件失败：" + std::make_error_code(std::errc::is_a_directory).message());
  EXPECT_EQ(testing::read_text(folder / "keep.md"), "kept");
  // Lists the whole folder, so it would also reveal a file left by the refused .txt export. With a
  // single expected name, the iteration order does not matter.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(outside_.path())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"taken.json"});

  app_.shell = nullptr;
  // With a shell, the same argument would be a cancelled dialog and succeed; without one, the
  // command has to fail.
  const auto no_dialog = export_to(std::nullopt);
  ASSERT_FALSE(no_dialog.ok);
  EXPECT_TRUE(no_dialog.error_text().starts_with("内部错误：打开文件对话框失败：")) << no_dialog.error_text();
}

struct FlushCase {
  std::string label;
  std::string script_failure;
  std::string expected;  // "null" on success, else the error text
};

TEST_F(SharedAnnotations, FlushHandsTheSaveScriptToAnOpenWindow) {
  shell_.open_windows = {"main", "pdfannot-7"};
  // The label must match in full: "pdfannot" is refused although it begins the open label
  // "pdfannot-7". The last row has an open window whose script call fails, and its message is
  // appended to the command's error.
  const FlushCase cases[] = {
      {"pdfannot-7", "", "null"},
      {"pdfannot-8", "", "内部错误：批注窗口不存在：pdfannot-8"},
      {"pdfannot", "", "内部错误：批注窗口不存在：pdfannot"},
      {"pdfannot-7", "window not found: pdfannot-7", "内部错误：触发批注保存失败：window not found: pdfannot-7"},
  };
  for (const FlushCase& row : cases) {
    // Dropped for each row, so the size below counts this call alone.
    shell_.scripts.clear();
    shell_.script_failure = row.script_failure;
    const auto answer = call("flush_pdf_annotations", {{"label", row.label}});
    EXPECT_EQ(answer.ok ? answer.value.dump() : answer.error_text(), row.expected) << row.label;
    // True for the failing last row too, because the fake shell records the script before it
    // reports the failure.
    const bool handed_over = row.label == "pdfannot-7";
    // Fatal on purpose: the checks below index the first element.
    ASSERT_EQ(shell_.scripts.size(), handed_over ? 1u : 0u) << row.label;
    if (handed_over) {
      EXPECT_EQ(shell_.scripts[0].first, row.label);
      EXPECT_EQ(shell_.scripts[0].second, kFlushScript);
    }
  }

  // Without a shell the answer is the same as for a closed window, even though the fake still
  // lists this label as open.
  app_.shell = nullptr;
  EXPECT_EQ(call("flush_pdf_annotations", {{"label", "pdfannot-7"}}).error_text(),
            "内部错误：批注窗口不存在：pdfannot-7");
}

}  // namespace
}  // namespace brenlo
