// The permission matrix of the four kinds of window, from the compiled-in capability files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/compiled_texts.h"
#include "shell/permissions.h"

namespace brenlo::shell {
namespace {

// Checks which built-in commands a window may call, judged by its label. The compiled-in
// capability texts are resolved into one Capabilities object, and each row of a table asks
// builtin_command_allowed about a label and a command. The other tests cover the parts beneath
// that answer: matching a label against a pattern, refusing capability texts that cannot be
// resolved, and wording the refusal.
const Capabilities& program_capabilities() {
  // Resolved on the first call and kept for the rest of the run, so the table loop does not parse
  // the texts again for each row.
  static const Capabilities capabilities = *resolve_capabilities(capability_texts());
  return capabilities;
}

struct Case {
  std::string label;
  std::string command;
  bool allowed;
};

TEST(Permissions, EachKindOfWindowHasExactlyItsCommands) {
  // Rows with allowed false matter as much as the others: they fail when a capability file grants
  // a window more than it should have. A new grant needs its row changed here too.
  const std::vector<Case> cases = {
      // main: title-bar actions, other windows, the opener
      {"main", "window|close", true},           {"main", "window|destroy", true},
      {"main", "window|minimize", true},        {"main", "window|toggle_maximize", true},
      {"main", "window|start_dragging", true},  {"main", "window|set_focus", true},
      {"main", "webview|create_webview_window", true},
      {"main", "opener|open_url", true},        {"main", "opener|reveal_item_in_dir", true},
      {"main", "event|emit_to", true},          {"main", "window|get_all_windows", true},
      {"main", "dialog|message", false},        {"main", "dialog|confirm", false},
      // splash: may close itself, nothing else that changes a window
      {"splash", "window|close", true},         {"splash", "window|minimize", false},
      {"splash", "window|start_dragging", false}, {"splash", "window|destroy", false},
      {"splash", "event|listen", true},         {"splash", "opener|open_url", false},
      // viewer and annotation windows: their own title bars only
      {"mdview-", "window|close", true},        {"mdview-x1", "window|minimize", true},
      {"mdview-x1", "window|toggle_maximize", true}, {"mdview-x1", "window|start_dragging", true},
      {"mdview-x1", "webview|create_webview_window", false}, {"mdview-x1", "opener|open_url", false},
      {"mdview-x1", "window|destroy", false},   {"mdview-x1", "window|set_focus", false},
      {"pdfannot-7", "window|close", true},     {"pdfannot-7", "window|start_dragging", true},
      {"pdfannot-7", "webview|create_webview_window", false},
      // labels that match no pattern get no built-in command at all
      {"mdview", "event|listen", false},        {"mdview", "window|close", false},
      {"Main", "window|close", false},          {"main2", "window|close", false},
      {"xmdview-1", "window|close", false},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each wrong row with its
  // label and command.
  for (const Case& c : cases) {
    EXPECT_EQ(builtin_command_allowed(program_capabilities(), c.label, c.command), c.allowed)
        << c.label << " " << c.command;
  }
}

TEST(Permissions, LabelPatternsMatchAnyRunForTheStar) {
  // The star may stand for no characters, but the hyphen before it is still required, which is why
  // plain "mdview" fails below.
  EXPECT_TRUE(label_matches("mdview-*", "mdview-"));
  EXPECT_TRUE(label_matches("mdview-*", "mdview-a-b"));
  EXPECT_FALSE(label_matches("mdview-*", "mdview"));
  // The star has to take "a-b" here; stopping at the first hyphen would leave "b-x" against "x"
  // and miss the match.
  EXPECT_TRUE(label_matches("*-x", "a-b-x"));
  EXPECT_FALSE(label_matches("*-x", "a-b-y"));
  EXPECT_TRUE(label_matches("a*b*c", "aXbYc"));
  // The pieces must come in order: b is found at the very end, so nothing is left for the closing
  // c.
  EXPECT_FALSE(label_matches("a*b*c", "aXcYb"));
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "main-1"));
}

TEST(Permissions, UnknownPermissionsAndBrokenFilesAreRefused) {
  // The text is well formed apart from one permission name that is not known, and that alone makes
  // the whole result empty.
  const std::string_view unknown[] = {R"({"identifier":"x","windows":["x"],"permissions":["core:window:allow-fly"]})"};
  EXPECT_FALSE(resolve_capabilities(unknown).has_value());
  // Here windows is a plain string where a list is expected.
  const std::string_view broken[] = {R"({"identifier":"x","windows":"x","permissions":[]})"};
  EXPECT_FALSE(resolve_capabilities(broken).has_value());
  const std::string_view not_json[] = {"{"};
  EXPECT_FALSE(resolve_capabilities(not_json).has_value());
}

TEST(Permissions, RefusalNamesTheCommandAndTheWindow) {
  EXPECT_EQ(builtin_refusal_text("window|minimize", "splash"),
            "Command window|minimize is not allowed in window \"splash\"");
}

}  // namespace
}  // namespace brenlo::shell
