// The LLM settings: the provider presets, the rules that turn the settings page's input into the
// stored record, and the two commands, which must never answer or store the API key in the clear.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "config/app_config.h"
#include "core/config_command_test.h"
#include "llm/client/config.h"
#include "llm/client/llm_client.h"
#include "llm/client/presets.h"

namespace brenlo {
namespace {

// Order matters as well as content: the view test further down expects "custom" at index 4. The
// size is asserted before the loop because both lists are read with the same index, and a shorter
// preset list would be read past its end.
TEST(LlmPresets, ListOrderAndWhatEachPresetOffers) {
  const std::vector<std::string> ids = {"claude-code-cli", "deepseek", "zhipu", "ollama-local", "custom"};
  ASSERT_EQ(kProviderPresets.size(), ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(kProviderPresets[i].id, ids[i]);

  // One row per preset. The suggested column is the number of models in the list, so adding a
  // model to a preset means changing its number here too.
  struct Case {
    std::string id;
    std::uint32_t context_size;
    std::size_t suggested;
    bool needs_key;
    std::string transport;
  };
  const Case cases[] = {
      {"claude-code-cli", 200000, 5, false, "cli"}, {"deepseek", 64000, 2, true, "http"},
      {"zhipu", 128000, 21, true, "http"},          {"ollama-local", 32768, 0, false, "http"},
      {"custom", 131072, 0, true, "http"},
  };
  for (const Case& c : cases) {
    const Json view = preset_view(find_provider_preset(c.id));
    // An unknown id is answered with the "custom" preset, so a preset missing from the table would
    // still produce a view. Comparing the id first shows that case for what it is.
    EXPECT_EQ(view["id"], c.id);
    EXPECT_EQ(view["context_size"], c.context_size) << c.id;
    EXPECT_EQ(view["suggested_models"].size(), c.suggested) << c.id;
    EXPECT_EQ(view["needs_api_key"], c.needs_key) << c.id;
    EXPECT_EQ(view["transport"], c.transport) << c.id;
    EXPECT_EQ(view["api_mode"], "chat_completions") << c.id;
    // The mode can be changed for "custom" alone; the other four presets fix it to
    // chat_completions.
    EXPECT_EQ(view["api_mode_editable"], c.id == "custom") << c.id;
  }
  const Json deepseek = preset_view(find_provider_preset("deepseek"));
  EXPECT_EQ(deepseek["default_model"], "deepseek-flash");
  // The address is checked at its two ends, scheme and version path, so the host between them is
  // not pinned by this test.
  EXPECT_TRUE(deepseek["base_url"].get<std::string>().starts_with("https://"));
  EXPECT_TRUE(deepseek["base_url"].get<std::string>().ends_with("/v1"));
  EXPECT_TRUE(preset_view(find_provider_preset("zhipu"))["base_url"].get<std::string>().ends_with("/api/paas/v4"));
  EXPECT_EQ(preset_view(find_provider_preset("ollama-local"))["base_url"], "http://localhost:11434");
}

// The lookup neither trims nor folds case: " deepseek" and "DeepSeek" both count as unknown and
// get the "custom" preset. "mock" is the odd one, since it is no preset and yet has a route of its
// own, so the route cannot be worked out from the preset found. Callers with raw input have to
// trim it before asking.
TEST(LlmPresets, LookupAndRouteAreExactAndFallBackToCustom) {
  const struct {
    std::string id;
    std::string found;
    bool known;
    LlmRoute route;
  } cases[] = {
      {"deepseek", "deepseek", true, LlmRoute::Http},
      {"zhipu", "zhipu", true, LlmRoute::Http},
      {"claude-code-cli", "claude-code-cli", true, LlmRoute::Cli},
      {"custom", "custom", true, LlmRoute::Http},
      {"", "custom", false, LlmRoute::Http},
      {"nope", "custom", false, LlmRoute::Http},
      {" deepseek", "custom", false, LlmRoute::Http},
      {"DeepSeek", "custom", false, LlmRoute::Http},
      {"mock", "custom", false, LlmRoute::Mock},
      {" mock", "custom", false, LlmRoute::Http},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_provider_preset(c.id).id, c.found) << "'" << c.id << "'";
    EXPECT_EQ(is_known_provider(c.id), c.known) << "'" << c.id << "'";
    EXPECT_EQ(llm_route(c.id), c.route) << "'" << c.id << "'";
  }
}

// What is needed depends on the route. Mock needs nothing, the command line route needs a model,
// and HTTP needs both a base URL and a model. A blank text counts as missing, including one made
// of the ideographic space U+3000. An id without a preset goes by HTTP, so "no-preset" with a URL
// and a model is set up, while " mock" is not the mock route and fails for want of a URL.
TEST(LlmSetup, AModelIsSetUpWhenTheRouteHasWhatItNeeds) {
  const struct {
    std::string provider;
    std::string base_url;
    std::string model;
    bool set_up;
  } cases[] = {
      {"mock", "", "", true},
      {"claude-code-cli", "", "claude-sonnet-4-6", true},
      {"claude-code-cli", "", " ", false},
      {"ollama-local", "http://localhost:11434", "qwen", true},
      {"ollama-local", "http://localhost:11434", "", false},
      {"custom", "", "m", false},
      {"custom", "\u3000", "m", false},
      {"no-preset", "https://example.test/v1", "m", true},
      {" mock", "", "", false},
  };
  for (const auto& c : cases) {
    // Each row runs for both tasks. The conditional below yields the field itself, so the
    // assignment writes the model of the task under test and leaves the other one empty.
    for (const LlmTask task : {LlmTask::Chat, LlmTask::Ingest}) {
      LlmConfig config{.provider = c.provider, .base_url = c.base_url};
      (task == LlmTask::Chat ? config.model_chat : config.model_ingest) = c.model;
      EXPECT_EQ(llm_model_set_up(config, task), c.set_up) << c.provider << " '" << c.base_url << "' '" << c.model << "'";
      // The other task's model counts for nothing.
      LlmConfig other{.provider = c.provider, .base_url = c.base_url};
      (task == LlmTask::Chat ? other.model_ingest : other.model_chat) = "m";
      // Mock is left out because it is set up without a model and would be true here as well.
      if (c.provider != "mock") EXPECT_FALSE(llm_model_set_up(other, task)) << c.provider;
    }
  }
}

// Blanks around the text, a tab and U+3000 among them, and letter case make no difference, but the
// inner text must match: "anthropic messages" with a blank for the underscore is not the mode.
// What does not match counts as the chat style rather than as an error.
TEST(LlmPresets, AnthropicModeIsTrimmedAndCaseBlindOnlyForAscii) {
  const struct {
    std::string text;
    bool anthropic;
  } cases[] = {
      {"anthropic_messages", true}, {"  Anthropic_MESSAGES\t", true}, {"\u3000anthropic_messages", true},
      {"messages", false},          {"", false},                      {"chat_completions", false},
      {"anthropic messages", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_anthropic_mode(c.text), c.anthropic) << "'" << c.text << "'";
}

// Takes the same path as the command, from JSON to input record, so the merge tests also cover the
// reader. A refused input is reported as a failure and replaced by an empty record, which lets the
// calling test run on.
LlmConfigInput read_input(const Json& json) {
  auto input = llm_config_input_from_json(json);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that has a result. The error is read only when the check fails, which is when there
  // is one.
  EXPECT_TRUE(input.has_value()) << input.error();
  return input.value_or(LlmConfigInput{});
}

// The merge does the trimming that the preset lookup leaves out, so "  deepseek " is stored as the
// exact id. The mode is stored in its canonical spelling whatever the case it was typed in.
TEST(LlmConfigMerge, TextsAreTrimmedAndUnknownValuesReplaced) {
  const LlmConfig merged = merge_llm_config(read_input({{"provider", "  deepseek "},
                                                        {"base_url", " https://h.example/v1/ "},
                                                        {"model_chat", "\tm1 "},
                                                        {"model_ingest", " m2"},
                                                        {"api_mode", " ANTHROPIC_messages "}}),
                                            std::nullopt);
  EXPECT_EQ(merged.provider, "deepseek");
  EXPECT_EQ(merged.base_url, "https://h.example/v1/") << "the trailing slash is left for the transport";
  EXPECT_EQ(merged.model_chat, "m1");
  EXPECT_EQ(merged.model_ingest, "m2");
  EXPECT_EQ(merged.api_mode, "anthropic_messages");

  // Trimming comes before the comparison, which keeps case: " mock " becomes "mock", but "Mock" is
  // unknown and becomes "custom". An empty provider ends up as "custom" too.
  const struct {
    std::string provider;
    std::string stored;
  } providers[] = {{"mock", "mock"}, {" mock ", "mock"}, {"Mock", "custom"}, {"", "custom"}, {"other", "custom"}};
  for (const auto& c : providers) {
    EXPECT_EQ(merge_llm_config(read_input({{"provider", c.provider}}), std::nullopt).provider, c.stored)
        << "'" << c.provider << "'";
  }
  EXPECT_EQ(merge_llm_config(read_input({{"api_mode", "messages"}}), std::nullopt).api_mode, "chat_completions");
}

// A number out of range is moved to the nearest limit and not refused. The limits are 1024 to
// 4000000 for the context, 64 to 32768 for the tokens, 1000 to 600000 for the timeout and 0 to 2
// for the temperature. For example, a context of 1023 is stored as 1024, and a temperature of
// 1e300, too large for a float, still ends as 2.0.
TEST(LlmConfigMerge, NumbersAreClampedIntoTheirRanges) {
  const struct {
    std::string key;
    Json given;
    double stored;
  } cases[] = {
      {"context_size", 0, 1024},           {"context_size", 1024, 1024},       {"context_size", 1023, 1024},
      {"context_size", 4000000, 4000000},  {"context_size", 5000000, 4000000}, {"max_tokens", 10, 64},
      {"max_tokens", 64, 64},              {"max_tokens", 40000, 32768},       {"timeout_ms", 100, 1000},
      {"timeout_ms", 10000000, 600000},    {"timeout_ms", 600000, 600000},     {"temperature", 3.5, 2.0},
      {"temperature", -1, 0.0},            {"temperature", 0.7, 0.7f},         {"temperature", 1e300, 2.0},
      {"temperature", 2, 2.0},
  };
  for (const auto& c : cases) {
    const LlmConfig merged = merge_llm_config(read_input({{c.key, c.given}}), std::nullopt);
    // All four fields are compared as double, which holds these values exactly. The temperature is
    // a float, which is why its row expects 0.7f: the double 0.7 is a slightly different number
    // and would not be equal.
    const double stored = c.key == "context_size" ? merged.context_size
                          : c.key == "max_tokens" ? merged.max_tokens
                          : c.key == "timeout_ms" ? static_cast<double>(merged.timeout_ms)
                                                  : merged.temperature;
    EXPECT_EQ(stored, c.stored) << c.key << " = " << c.given.dump();
  }
}

// A key with text in it wins, even over the clearing flag. Without one the flag removes the stored
// key, and without the flag the stored key stays. A blank or null key alone therefore means
// "unchanged", which the settings page needs because it is never given the key to send back.
TEST(LlmConfigMerge, KeyRules) {
  const std::optional<std::string> stored = "sk-old";
  const struct {
    const char* label;
    Json input;
    std::optional<std::string> key;
  } cases[] = {
      {"no key given", Json::object(), "sk-old"},
      {"null key", {{"api_key", nullptr}}, "sk-old"},
      {"blank key", {{"api_key", "   "}}, "sk-old"},
      {"new key, trimmed", {{"api_key", "  sk-new "}}, "sk-new"},
      {"clearing", {{"api_key", ""}, {"clear_api_key", true}}, std::nullopt},
      {"blank key with clearing", {{"api_key", " "}, {"clear_api_key", true}}, std::nullopt},
      {"new key wins over clearing", {{"api_key", " sk-new"}, {"clear_api_key", true}}, "sk-new"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge_llm_config(read_input(c.input), stored).api_key, c.key) << c.label;
  }
}

// Fields left out of the input fall back to their defaults and not to the values stored before, as
// the merge is handed nothing but the old key. A caller that wants to change one setting must send
// the others along.
TEST(LlmConfigMerge, InputWithNoKeysResetsEverythingButTheKey) {
  const LlmConfig merged = merge_llm_config(read_input(Json::object()), "sk-kept");
  LlmConfig expected;
  expected.api_key = "sk-kept";
  // Comparing the two views covers the whole record at once. The view holds no key, just the flag
  // and the hint, so the key itself needs the separate check below.
  EXPECT_EQ(dump_compact(build_llm_config_view(merged)), dump_compact(build_llm_config_view(expected)));
  EXPECT_EQ(merged.api_key, "sk-kept");
}

// Wrong types are refused, unlike numbers out of range, which are clamped. A negative or
// fractional count fails as "expected u32" before any clamping, and a null is allowed for api_key
// but not for provider.
TEST(LlmConfigMerge, InputReaderRefusesWrongTypes) {
  const struct {
    Json input;
    std::string message_part;
  } cases[] = {
      {Json::array(), "expected struct LlmConfigInput"},
      {"text", "expected struct LlmConfigInput"},
      {{{"context_size", "big"}}, "expected u32"},
      {{{"context_size", -5}}, "expected u32"},
      {{{"context_size", 1.5}}, "expected u32"},
      {{{"temperature", "hot"}}, "expected f32"},
      {{{"clear_api_key", 1}}, "expected a boolean"},
      {{{"api_key", 7}}, "expected a string"},
      {{{"provider", nullptr}}, "expected a string"},
  };
  for (const auto& c : cases) {
    const auto input = llm_config_input_from_json(c.input);
    // This has to be an ASSERT: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(input.has_value()) << c.input.dump();
    EXPECT_NE(input.error().find(c.message_part), std::string::npos) << input.error();
  }
  EXPECT_TRUE(llm_config_input_from_json({{"extra", 1}, {"provider", "zhipu"}}).has_value())
      << "unknown keys are ignored";
}

// The view corrects the record it is given, so a settings file edited by hand is shown with valid
// values. The mode is trimmed and case-blind, but the provider must match exactly, so " deepseek"
// is shown as "custom" here although the merge would have trimmed it.
TEST(LlmConfigView, ProviderModeTemperatureAndKeyAsShown) {
  const struct {
    const char* label;
    LlmConfig config;
    std::string provider;
    std::string api_mode;
    Json temperature;
    bool has_key;
    // The hint is an ellipsis and the last four characters of the trimmed key, so "  abcdefgh  "
    // gives "efgh". It is null when no key is set, and a key of blanks counts as none.
    Json hint;
  } cases[] = {
      {"mock kept", {.provider = "mock"}, "mock", "chat_completions", 0.2, false, nullptr},
      {"capitalised mock", {.provider = "Mock"}, "custom", "chat_completions", 0.2, false, nullptr},
      {"blank before a preset id", {.provider = " deepseek"}, "custom", "chat_completions", 0.2, false, nullptr},
      {"hand-written mode", {.api_mode = " Anthropic_Messages"}, "custom", "anthropic_messages", 0.2, false, nullptr},
      {"unknown mode", {.api_mode = "xyz"}, "custom", "chat_completions", 0.2, false, nullptr},
      {"infinite temperature", {.temperature = std::numeric_limits<float>::infinity()}, "custom",
       "chat_completions", nullptr, false, nullptr},
      {"nine-character key", {.api_key = "abcde6789"}, "custom", "chat_completions", 0.2, true, "\u20266789"},
      {"key with blanks around", {.api_key = "  abcdefgh  "}, "custom", "chat_completions", 0.2, true, "\u2026efgh"},
      {"key of blanks", {.api_key = "   "}, "custom", "chat_completions", 0.2, false, nullptr},
      // A short key would show whole in a hint; its hint only says that one is set.
      {"two-character key", {.api_key = "ab"}, "custom", "chat_completions", 0.2, true, "\u2026"},
  };
  for (const auto& c : cases) {
    const Json view = build_llm_config_view(c.config);
    EXPECT_EQ(view["provider"], c.provider) << c.label;
    EXPECT_EQ(view["api_mode"], c.api_mode) << c.label;
    // The texts are compared, not the numbers. The float 0.2 widened to double would print as
    // 0.20000000298023224, and the view has to show 0.2. An infinite value must print as null.
    EXPECT_EQ(view["temperature"].dump(), c.temperature.dump()) << c.label;
    EXPECT_EQ(view["has_api_key"], c.has_key) << c.label;
    EXPECT_EQ(view["api_key_hint"], c.hint) << c.label;
    EXPECT_FALSE(view.contains("api_key")) << c.label;
  }
}

// Walking the items gives the keys in the order in which the object holds them, so moving, adding
// or renaming a key in the view fails here.
TEST(LlmConfigView, KeysInOrder) {
  const Json view = build_llm_config_view(LlmConfig{});
  std::vector<std::string> keys;
  for (const auto& [key, value] : view.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"provider", "base_url", "model_chat", "model_ingest", "api_mode",
                                            "context_size", "temperature", "max_tokens", "timeout_ms",
                                            "has_api_key", "api_key_hint", "provider_keys", "presets"}));
  // These are the preset ids in preset order. "mock" is accepted as a provider but is not offered
  // in the list.
  EXPECT_EQ(view["provider_keys"],
            Json({"claude-code-cli", "deepseek", "zhipu", "ollama-local", "custom"}));
  ASSERT_EQ(view["presets"].size(), 5u);
  EXPECT_EQ(view["presets"][4]["id"], "custom");
}

// Adds nothing to its base, which supplies the temporary home; it gives these tests a suite name
// of their own.
class LlmConfigCommands : public testing::ConfigCommandTest {
 protected:
};

TEST_F(LlmConfigCommands, KeyIsStoredProtectedAndNeverAnswered) {
  const std::string key = "sk-live-0123456789abcdef";
  const Json saved = ok("llm_set_config", {{"input", {{"provider", "deepseek"}, {"api_key", key}}}});
  EXPECT_EQ(saved["provider"], "deepseek");
  EXPECT_EQ(saved["has_api_key"], true);
  EXPECT_EQ(saved["api_key_hint"], "\u2026cdef");
  // The whole answer is searched as text, so the key would be found under any field name. The same
  // is done for the read command and for the file.
  EXPECT_EQ(saved.dump().find(key), std::string::npos);
  EXPECT_EQ(ok("llm_get_config").dump().find(key), std::string::npos);

  const std::string file = config_text();
  EXPECT_EQ(file.find(key), std::string::npos) << "the key is never written in the clear";
  // The prefix shows that the stored value is the protected form. The search text includes the
  // blank after the colon, so it also depends on how the file is laid out.
  EXPECT_NE(file.find("\"api_key\": \"enc:v1:"), std::string::npos);
  EXPECT_EQ(load_app_config().llm.api_key, key) << "the back end reads it back";
}

// The steps build on each other through the settings file, so their order counts: clearing comes
// last because no later step could find the first key again. Each step checks both the answer and
// the file read anew.
TEST_F(LlmConfigCommands, SavingWithoutAKeyKeepsTheStoredOne) {
  ok("llm_set_config", {{"input", {{"provider", "zhipu"}, {"api_key", "sk-first-key"}}}});
  const struct {
    const char* label;
    Json input;
    bool has_key;
  } steps[] = {
      {"no key", {{"provider", "zhipu"}, {"model_chat", "glm-4.6"}}, true},
      {"blank key", {{"provider", "zhipu"}, {"api_key", "  "}}, true},
      {"null key", {{"provider", "zhipu"}, {"api_key", nullptr}}, true},
      {"cleared", {{"provider", "deepseek"}, {"api_key", ""}, {"clear_api_key", true}}, false},
  };
  for (const auto& step : steps) {
    const Json view = ok("llm_set_config", {{"input", step.input}});
    EXPECT_EQ(view["has_api_key"], step.has_key) << step.label;
    EXPECT_EQ(load_app_config().llm.api_key.has_value(), step.has_key) << step.label;
    if (step.has_key) {
      EXPECT_EQ(load_app_config().llm.api_key, "sk-first-key") << step.label;
    }
  }
  EXPECT_TRUE(ok("llm_get_config")["api_key_hint"].is_null());
}

// The answer to a save must be the normalised record and not an echo of the input: the provider is
// trimmed, the context of 0 becomes 1024 and the extra key is gone. Comparing it with the next
// read proves that the same values reached the file.
TEST_F(LlmConfigCommands, SavedSettingsAreWhatTheNextReadShows) {
  const Json saved = ok("llm_set_config", {{"input",
                                            {{"provider", " ollama-local "},
                                             {"base_url", "http://localhost:11434/"},
                                             {"context_size", 0},
                                             {"temperature", 0.5},
                                             {"extra", "ignored"}}}});
  EXPECT_EQ(saved["context_size"], 1024);
  EXPECT_EQ(saved["temperature"].dump(), "0.5");
  EXPECT_EQ(ok("llm_get_config"), saved);
  const LlmConfig stored = load_app_config().llm;
  EXPECT_EQ(stored.provider, "ollama-local");
  EXPECT_EQ(stored.base_url, "http://localhost:11434/");
  EXPECT_FALSE(load_app_config().repositories.empty()) << "the configuration is read through the repository list";
}

// The order of the two halves matters. The refused inputs come first, while no settings file
// exists, so that the check for its absence means something; only then is the folder made
// impossible to create.
TEST_F(LlmConfigCommands, MalformedInputAndFailedSaveAreErrors) {
  testing::Answer answer = call("llm_set_config", {{"input", {{"max_tokens", "many"}}}});
  EXPECT_FALSE(answer.ok);
  EXPECT_NE(answer.error_text().find("invalid args `input` for command `llm_set_config`"), std::string::npos)
      << answer.error_text();
  answer = call("llm_set_config", {{"input", Json::array()}});
  EXPECT_NE(answer.error_text().find("struct LlmConfigInput"), std::string::npos) << answer.error_text();
  EXPECT_FALSE(std::filesystem::exists(config_file())) << "a refused input writes nothing";

  // The application's folder cannot be made when a file takes its name.
  std::filesystem::create_directories(home_.app_dir().parent_path());
  // The temporary stream is closed at the end of this statement, so the file is in place before
  // the command runs.
  std::ofstream(home_.app_dir()) << "in the way";
  answer = call("llm_set_config", {{"input", Json::object()}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(answer.error_text().starts_with("内部错误：创建配置目录失败：")) << answer.error_text();
  // With a file where the folder should be there are no settings to load, and the read command
  // answers with the defaults instead of an error.
  EXPECT_EQ(ok("llm_get_config")["provider"], "custom") << "reading never fails";
}

}  // namespace
}  // namespace brenlo
