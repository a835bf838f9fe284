#include "lib/json_tree.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brenlo {
namespace {

// An object small enough is searched member by member: cheaper than hashing its keys.
constexpr std::size_t kIndexFromKeys = 16;

// The member at `at`, counted from 0 (the object's own operator[] takes keys).
auto& member_at(Json::object_t& members, std::size_t at) {
  return *(members.begin() + static_cast<std::ptrdiff_t>(at));
}

// An object being filled and, once it passed kIndexFromKeys keys, the place of each of its keys.
struct OpenObject {
  Json::object_t* members = nullptr;
  std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;

  std::optional<std::size_t> find(const std::string& key) const {
    if (index) {
      const auto found = index->find(key);
      return found == index->end() ? std::nullopt : std::optional(found->second);
    }
    for (std::size_t at = 0; at < members->size(); ++at) {
      if (member_at(*members, at).first == key) return at;
    }
    return std::nullopt;
  }

  void remember_last() {
    if (!index && members->size() > kIndexFromKeys) {
      index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
      index->reserve(members->size() * 2);
      for (std::size_t at = 0; at < members->size(); ++at) index->emplace(member_at(*members, at).first, at);
    } else if (index) {
      index->emplace(members->back().first, members->size() - 1);
    }
  }
};

// One open container: an array, or an object with its key index.
struct OpenContainer {
  Json* value = nullptr;
  OpenObject object;  // members is null for an array
};

// The reader's events turned into a value. A container's place in its parent stays valid while
// it is open: the parent grows only once the child is closed.
class TreeBuilder {
 public:
  explicit TreeBuilder(RepeatedKeyRule repeats) : repeats_(repeats) {}

  bool null() { return place(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(Json(value)) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return place(Json(value)) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)) != nullptr; }
  bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)) != nullptr; }
  bool string(std::string& value) { return place(Json(std::move(value))) != nullptr; }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    Json* object = place(Json::object());
    if (object == nullptr) return false;
    open_.push_back({object, {&object->get_ref<Json::object_t&>(), nullptr}});
    return true;
  }
  bool key(std::string& key) {
    key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) {
    Json* array = place(Json::array());
    if (array == nullptr) return false;
    open_.push_back({array, {}});
    return true;
  }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    error_.message = error.what();
    if (const auto* at = dynamic_cast<const Json::parse_error*>(&error)) error_.byte = at->byte;
    return false;
  }

  Json& root() { return root_; }
  const JsonBuildError& error() const { return error_; }

 private:
  // Puts `value` where the text has it: the root, the next element of an array, or the member of
  // the key just read (the place of its first appearance when the key repeats). Null when the
  // key repeats where that is refused.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    OpenContainer& parent = open_.back();
    if (parent.object.members == nullptr) {
      auto& elements = parent.value->get_ref<Json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Json::object_t& members = *parent.object.members;
    if (const auto at = parent.object.find(key_)) {
      if (repeats_.refuse && static_cast<int>(open_.size()) != repeats_.allowed_at) {
        error_.message = "an object names the same key twice";
        return nullptr;
      }
      Json& member = member_at(members, *at).second;
      member = std::move(value);
      return &member;
    }
    members.emplace_back(std::move(key_), std::move(value));
    parent.object.remember_last();
    return &members.back().second;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  RepeatedKeyRule repeats_;
  Json root_;
  std::vector<OpenContainer> open_;
  std::string key_;
  JsonBuildError error_;
};

}  // namespace

std::expected<Json, JsonBuildError> build_json(std::string_view text, RepeatedKeyRule repeats) {
  TreeBuilder builder(repeats);
  if (!Json::sax_parse(text, &builder)) return std::unexpected(builder.error());
  return std::move(builder.root());
}

}  // namespace brenlo
