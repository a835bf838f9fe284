// Reading a listing reply while it is parsed: only the entries are kept, never the parsed reply,
// so that a listing of a million files costs little more than its text and its entries.
#include <algorithm>
#include <array>
#include <limits>
#include <sstream>

#include "lib/text.h"
#include "remote/remote_files.h"

namespace brenlo {
namespace {

bool has_extension(std::string_view name, ExtensionList extensions) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = ascii_lower(name.substr(dot + 1));
  return std::ranges::find(extensions, std::string_view(extension)) != extensions.end();
}

// "1.5 MB" → 1572864; a first piece that is not a number gives 0.
std::uint64_t parse_file_size(std::string_view text) {
  std::istringstream pieces{std::string(trim_unicode(text))};
  std::string number_text;
  std::string unit = "B";
  pieces >> number_text >> unit;
  double number = 0;
  try {
    std::size_t used = 0;
    number = std::stod(number_text, &used);
    if (used != number_text.size()) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  unit = ascii_lower(unit);
  const double factor = unit == "k" || unit == "kb"   ? 1024.0
                        : unit == "m" || unit == "mb" ? 1048576.0
                        : unit == "g" || unit == "gb" ? 1073741824.0
                                                      : 1.0;
  const double bytes = number * factor;
  if (!(bytes > 0)) return 0;
  if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

// Builds one JSON value (an item of a list: small) from the parser's events.
class ValueBuilder {
 public:
  // Each answers true once the value is whole.
  bool scalar(Json value) {
    place(std::move(value));
    return open_.empty();
  }
  void open(bool is_array) { open_.push_back(place(is_array ? Json::array() : Json::object())); }
  void key(std::string key) { key_ = std::move(key); }
  bool close() {
    open_.pop_back();
    return open_.empty();
  }
  Json take() { return std::move(root_); }

 private:
  // Where the value now goes. The containers still open are each the last value of their parent,
  // which does not grow while they are open, so the pointers to them stay valid.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& member = parent[key_];  // a key named twice keeps its last value, as the parser's value does
    member = std::move(value);
    return &member;
  }

  Json root_;
  std::vector<Json*> open_;
  std::string key_;
};

// One node of an "lData" folder tree: an object with these members, or an array of them in this
// order. Read strictly: a member of the wrong type makes the whole tree unreadable.
constexpr std::array<std::string_view, 7> kNodeMembers = {"directory", "filename", "filepath", "fileUrl",
                                                          "filesize",  "filetime", "childs"};
constexpr std::size_t kChildsMember = 6;

struct NodeFields {
  bool directory = false;
  std::string filename;
  std::string filepath;
  std::optional<std::string> file_url;
  std::optional<std::string> filesize;
  std::optional<std::string> filetime;
};

bool read_node_member(NodeFields& node, std::size_t index, const Json& value) {
  const auto text = [&value](std::string& out) {
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
  };
  const auto optional_text = [&value](std::optional<std::string>& out) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
  };
  switch (index) {
    case 0:
      if (!value.is_boolean()) return false;
      node.directory = value.get<bool>();
      return true;
    case 1: return text(node.filename);
    case 2: return text(node.filepath);
    case 3: return optional_text(node.file_url);
    case 4: return optional_text(node.filesize);
    case 5: return optional_text(node.filetime);
    default: return false;  // the child list is a container
  }
}

// The entry of a file node, when it has a name with one of the extensions and a path.
std::optional<RemoteFileEntry> tree_file_entry(const NodeFields& node, ExtensionList extensions) {
  const std::string name(trim_unicode(node.filename));
  if (name.empty() || !has_extension(name, extensions)) return std::nullopt;
  std::string path(trim_unicode(node.filepath));
  if (path.empty() && node.file_url) path = trim_unicode(*node.file_url);
  if (path.empty()) return std::nullopt;
  RemoteFileEntry entry{name, path, normalize_remote_path(path), 0, std::nullopt};
  if (node.filesize) entry.size = parse_file_size(*node.filesize);
  if (node.filetime && !trim_unicode(*node.filetime).empty()) entry.modified_at = std::string(trim_unicode(*node.filetime));
  return entry;
}

// Reads an "lData" value from the parser's events into the files of its tree, depth first in
// child order: a folder stands for the files below it, a file node for itself (its own child list
// is read but not used). A member named twice counts with its last value.
class TreeReader {
 public:
  explicit TreeReader(ExtensionList extensions) : extensions_(extensions) {}

  // Each answers true once the value is whole.
  bool scalar(const Json& value) {
    if (!broken_) take_scalar(value);
    return depth_ == 0;
  }
  void open(bool is_array) {
    ++depth_;
    if (!broken_) take_container(is_array);
  }
  void key(const std::string& key) {
    if (broken_ || frames_.back().kind != FrameKind::Node) return;
    const auto found = std::ranges::find(kNodeMembers, key);
    frames_.back().member = found == kNodeMembers.end() ? std::nullopt
                                                        : std::optional<std::size_t>(found - kNodeMembers.begin());
  }
  bool close() {
    --depth_;
    if (!broken_) close_frame();
    return depth_ == 0;
  }

  // The files of the tree, or nullopt when a node broke the rules.
  std::optional<std::vector<RemoteFileEntry>> take() {
    if (broken_) return std::nullopt;
    return std::move(files_);
  }

 private:
  enum class FrameKind { Node, Childs, Skip };
  struct Frame {
    FrameKind kind;
    bool array_form = false;
    std::size_t position = 0;             // array form: the index of the next member
    std::optional<std::size_t> member;    // object form: the member whose value comes next
    NodeFields fields;
    std::vector<RemoteFileEntry> found;  // the files of the child list (a Node's, or a Childs' so far)
  };

  // The member index the next value of the open node fills, or nullopt for a member to skip.
  std::optional<std::size_t> next_member() {
    Frame& node = frames_.back();
    if (!node.array_form) return node.member;
    if (node.position >= kNodeMembers.size()) {
      broken_ = true;
      return std::nullopt;
    }
    return node.position++;
  }

  void take_scalar(const Json& value) {
    if (frames_.empty() || frames_.back().kind == FrameKind::Childs) {
      broken_ = true;  // a node must be an object or an array
      return;
    }
    if (frames_.back().kind == FrameKind::Skip) return;
    const std::optional<std::size_t> index = next_member();
    if (index && !read_node_member(frames_.back().fields, *index, value)) broken_ = true;
  }

  void take_container(bool is_array) {
    if (frames_.empty() || frames_.back().kind == FrameKind::Childs) {
      frames_.push_back({.kind = FrameKind::Node, .array_form = is_array});
      return;
    }
    if (frames_.back().kind == FrameKind::Skip) {
      frames_.push_back({.kind = FrameKind::Skip});
      return;
    }
    const std::optional<std::size_t> index = next_member();
    if (broken_) return;
    if (!index) {
      frames_.push_back({.kind = FrameKind::Skip});
    } else if (*index == kChildsMember && is_array) {
      frames_.push_back({.kind = FrameKind::Childs});
    } else {
      broken_ = true;
    }
  }

  void close_frame() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.kind == FrameKind::Childs) {
      frames_.back().found = std::move(frame.found);  // a later child list replaces an earlier one
    } else if (frame.kind == FrameKind::Node) {
      std::vector<RemoteFileEntry>& out = frames_.empty() ? files_ : frames_.back().found;
      if (frame.fields.directory) {
        std::ranges::move(frame.found, std::back_inserter(out));
      } else if (auto entry = tree_file_entry(frame.fields, extensions_)) {
        out.push_back(std::move(*entry));
      }
    }
  }

  ExtensionList extensions_;
  std::vector<Frame> frames_;
  std::vector<RemoteFileEntry> files_;
  std::size_t depth_ = 0;
  bool broken_ = false;
};

// The listing's lists, in the order of precedence.
constexpr std::array<std::string_view, 3> kListKeys = {"files", "items", "data"};

// Where the entries of one list go: kept as records, or written at once as the reply's JSON text.
struct CollectedEntries {
  bool as_text = false;
  std::vector<RemoteFileEntry> entries;
  std::string text = "[";  // the array so far, without its closing bracket

  void add(RemoteFileEntry entry) {
    if (!as_text) {
      entries.push_back(std::move(entry));
      return;
    }
    if (text.size() > 1) text += ',';
    append_entry_json(text, entry);
  }
};

struct ListState {
  bool present = false;
  bool is_array = false;
  CollectedEntries entries;
};

// The parser's reader of a listing reply: a bare array, or an object with an "lData" tree and the
// lists under kListKeys, each item built alone and turned into its entry at once.
class ListingReader {
 public:
  // `reserved` bytes are set aside for each list's text at once: room that is never written costs
  // no memory, and a text that grows by copying would briefly need its size twice over.
  ListingReader(ExtensionList extensions, bool as_text, std::size_t reserved)
      : extensions_(extensions), as_text_(as_text), reserved_(reserved) {
    bare_ = new_list(true).entries;
  }

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool value) { return scalar(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return scalar(Json(value)); }
  bool string(std::string& value) { return scalar(Json(std::move(value))); }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(false); }
  bool key(std::string& key) {
    if (item_) item_->key(std::move(key));
    else if (tree_) tree_->key(key);
    else if (skipped_ == 0 && depth_ == 1) key_ = std::move(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(true); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  // The chosen list; empty when none applies.
  CollectedEntries take() {
    if (top_is_array_) return std::move(bare_);
    if (tree_files_) {
      CollectedEntries files{.as_text = as_text_};
      for (RemoteFileEntry& entry : *tree_files_) files.add(std::move(entry));
      return files;
    }
    for (ListState& list : lists_) {
      if (list.present && list.is_array) return std::move(list.entries);
      if (list.present) break;
    }
    return CollectedEntries{.as_text = as_text_};
  }

 private:
  enum class Slot { Ignore, Item, Tree, List };

  // Where a value beginning now belongs (outside an item, a tree or a skipped value).
  Slot slot() const {
    if (depth_ == 1 && top_is_array_) return Slot::Item;
    if (depth_ == 2 && collecting_) return Slot::Item;
    if (depth_ != 1) return Slot::Ignore;
    if (key_ == "lData") return Slot::Tree;
    return list_index(key_) ? Slot::List : Slot::Ignore;
  }

  static std::optional<std::size_t> list_index(std::string_view key) {
    const auto found = std::ranges::find(kListKeys, key);
    return found == kListKeys.end() ? std::nullopt : std::optional<std::size_t>(found - kListKeys.begin());
  }

  bool scalar(Json value) {
    if (item_) {
      if (item_->scalar(std::move(value))) add_item(item_->take());
    } else if (tree_) {
      if (tree_->scalar(value)) finish_tree();
    } else if (skipped_ == 0) {
      switch (slot()) {
        case Slot::Item: add_item(std::move(value)); break;
        case Slot::Tree: tree_files_.reset(); break;  // not a tree
        case Slot::List: lists_[*list_index(key_)] = new_list(false); break;
        case Slot::Ignore: break;
      }
    }
    return true;
  }

  bool open(bool is_array) {
    if (item_) {
      item_->open(is_array);
    } else if (tree_) {
      tree_->open(is_array);
    } else if (skipped_ > 0) {
      ++skipped_;
    } else if (depth_ == 0) {
      top_is_array_ = is_array;
      ++depth_;
    } else {
      open_in_slot(is_array);
    }
    return true;
  }

  void open_in_slot(bool is_array) {
    switch (slot()) {
      case Slot::Item:
        item_.emplace();
        item_->open(is_array);
        return;
      case Slot::Tree:
        tree_.emplace(extensions_);
        tree_->open(is_array);
        return;
      case Slot::List: {
        const std::size_t index = *list_index(key_);
        lists_[index] = new_list(is_array);
        if (!is_array) break;
        collecting_ = index;
        ++depth_;
        return;
      }
      case Slot::Ignore: break;
    }
    ++skipped_;
  }

  bool close() {
    if (item_) {
      if (item_->close()) add_item(item_->take());
    } else if (tree_) {
      if (tree_->close()) finish_tree();
    } else if (skipped_ > 0) {
      --skipped_;
    } else if (--depth_ == 1) {
      collecting_.reset();
    }
    return true;
  }

  ListState new_list(bool is_array) const {
    ListState list{.present = true, .is_array = is_array, .entries = {.as_text = as_text_}};
    if (as_text_ && is_array) list.entries.text.reserve(reserved_);
    return list;
  }

  void add_item(Json item) {
    item_.reset();
    auto entry = remote_entry_from_json(item);
    if (!entry || !has_extension(entry->name, extensions_)) return;
    (top_is_array_ ? bare_ : lists_[*collecting_].entries).add(std::move(*entry));
  }

  void finish_tree() {
    tree_files_ = tree_->take();
    tree_.reset();
  }

  ExtensionList extensions_;
  bool as_text_;
  std::size_t reserved_;
  std::size_t depth_ = 0;    // containers open outside items, trees and skipped values
  std::size_t skipped_ = 0;  // containers open inside a value that is not read
  bool top_is_array_ = false;
  std::string key_;                       // the top-level member being read
  std::optional<std::size_t> collecting_;  // the list whose items are being read
  std::optional<ValueBuilder> item_;
  std::optional<TreeReader> tree_;
  std::optional<std::vector<RemoteFileEntry>> tree_files_;  // the last "lData", when readable
  CollectedEntries bare_;
  std::array<ListState, kListKeys.size()> lists_;
};

}  // namespace

namespace {

// The chosen list of a listing reply; empty for a text that is no JSON.
CollectedEntries read_listing(std::string_view text, ExtensionList extensions, bool as_text) {
  // An entry's text is at most about twice its item's: names and paths are written out in full.
  ListingReader reader(extensions, as_text, as_text ? 2 * text.size() + 2 : 0);
  if (json_nesting_error(text) || !Json::sax_parse(text, &reader)) return CollectedEntries{.as_text = as_text};
  return reader.take();
}

}  // namespace

std::vector<RemoteFileEntry> parse_file_listing(std::string_view text, ExtensionList extensions) {
  return read_listing(text, extensions, false).entries;
}

std::string file_listing_json(std::string_view text, ExtensionList extensions) {
  std::string listing = std::move(read_listing(text, extensions, true).text);
  listing += ']';  // within the room set aside: never a copy of the whole text
  return listing;
}

}  // namespace brenlo
