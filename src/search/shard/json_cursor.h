// A strict reader of JSON text for the index files, fast enough for shards of many megabytes.
// It reads values in place (no document tree) and refuses what a typed reader refuses: a number
// where a string is due, a fraction or a sign where an unsigned integer is due, a value out of its
// range, lone surrogates, raw control characters in strings. Unknown values can be skipped, and
// are still checked for well-formedness.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace brenlo::search {

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Each reader skips white space first and answers false on malformed or mistyped input; after
  // a false the cursor is not to be used again.
  bool read_string(std::string& out);
  bool append_string(std::string& out);  // as read_string, appending to `out`
  bool read_u64(std::uint64_t& out);
  bool read_u32(std::uint32_t& out);
  bool read_bool(bool& out);
  bool read_null();  // consumes a null; false (consuming nothing) when the next value is not null
  bool skip_value();

  // The next value's first character after white space, or '\0' at the end.
  char peek();

  // Containers: after begin_object / begin_array, call next_member / next_element before each
  // item; they answer false at the closing bracket (with `ok` cleared on malformed input).
  bool begin_object();
  bool next_member(std::string& key, bool& ok);
  bool begin_array();
  bool next_element(bool& ok);

  // True when nothing but white space is left.
  bool at_end();

 private:
  void skip_space();
  bool expect(char c);
  bool read_hex4(std::uint32_t& out);
  bool skip_number();
  bool begin_container(char open);
  bool next_item(char close, bool& ok);

  std::string_view text_;
  std::size_t pos_ = 0;
  bool first_item_ = false;
};

// Reads a record given as an object or as an array of its values in table order: `read_field(i)`
// reads the value of field i (of `names`); a field named twice, a required field missing (bit i
// of `required`), or an array longer than the table refuses the record. Unknown keys are skipped.
template <typename ReadField>
bool read_json_record(JsonCursor& in, std::initializer_list<std::string_view> names, std::uint32_t required,
                      ReadField read_field) {
  bool ok = true;
  std::uint32_t seen = 0;
  const int count = static_cast<int>(names.size());
  if (in.peek() == '[') {
    in.begin_array();
    int index = 0;
    while (in.next_element(ok)) {
      if (index >= count || !read_field(index)) return false;
      seen |= 1u << index++;
    }
  } else {
    if (!in.begin_object()) return false;
    std::string key;
    while (in.next_member(key, ok)) {
      const auto found = std::find(names.begin(), names.end(), key);
      if (found == names.end()) {
        if (!in.skip_value()) return false;
        continue;
      }
      const int index = static_cast<int>(found - names.begin());
      if ((seen & (1u << index)) != 0 || !read_field(index)) return false;  // a key given twice
      seen |= 1u << index;
    }
  }
  return ok && (seen & required) == required;
}

}  // namespace brenlo::search
