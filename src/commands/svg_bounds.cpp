#include "commands/svg_bounds.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/inline_image.h"
#include "platform/file_system.h"

namespace brenlo {
namespace {

constexpr std::size_t kMaxSvgElements = 100'000;    // elements the parser reports
constexpr std::size_t kMaxSvgReferences = 100'000;  // references they make
constexpr std::size_t kMaxSvgNesting = 1024;
constexpr std::size_t kMaxStyleSheetBytes = 1 << 20;
constexpr std::size_t kMaxEmbeddedPictures = 16;
constexpr std::uint64_t kGlyphsPerElement = 8;
constexpr std::uint32_t kNoParent = UINT32_MAX;

// A reference and what drawing its target once more costs, in draws of that target.
struct Reference {
  std::string target;
  std::uint64_t times = 1;
};

// An element as the count needs it: where it sits, its text and what it draws again.
struct SvgElement {
  std::uint32_t parent = kNoParent;  // an index into the elements, in the order they start
  std::uint64_t text_bytes = 0;
  std::vector<Reference> references;
};

std::string_view text_of(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : std::string_view(); }

// How many vertices a shape's path data or point list has: half its numbers, at least one.
std::uint64_t vertices_of(std::string_view data) {
  std::uint64_t numbers = 0;
  bool in_number = false;
  for (const char c : data) {
    const bool digit = c >= '0' && c <= '9';
    if (digit && !in_number) ++numbers;
    in_number = digit || (in_number && c == '.');
  }
  return std::max<std::uint64_t>(numbers / 2, 1);
}

// How many times a `url(#id)` given to `property` draws its target for an element of `vertices`.
std::uint64_t draws_per_reference(std::string_view property, std::uint64_t vertices) {
  if (property == "filter") return kSvgFilterCost;
  if (property == "marker" || property == "marker-mid") return vertices;
  return 1;
}

std::string_view css_trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\n\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\n\r") - start + 1);
}

bool is_data_address(std::string_view address) {
  constexpr std::string_view kScheme = "data:";
  return address.size() >= kScheme.size() && std::equal(kScheme.begin(), kScheme.end(), address.begin(), [](char scheme, char written) {
           return scheme == std::tolower(static_cast<unsigned char>(written));
         });
}

// What the `url(...)` calls of a value name: targets in the file ("#id"), and pictures written as
// data: addresses.
struct UrlsFound {
  std::vector<Reference>& references;
  std::vector<std::string>& pictures;
};

void add_urls(std::string_view value, std::uint64_t times, UrlsFound found) {
  for (std::size_t at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at + 4)) {
    std::size_t start = value.find_first_not_of(" \t\n\r", at + 4);
    if (start == std::string_view::npos) continue;
    const char quote = value[start] == '"' || value[start] == '\'' ? value[start] : 0;
    if (quote != 0) ++start;
    if (value.substr(start).starts_with('#')) {
      ++start;
      const std::size_t end = value.find_first_of(" \t\n\r'\")", start);
      found.references.push_back({std::string(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)), times});
    } else if (is_data_address(value.substr(start))) {
      const std::size_t end = value.find(quote != 0 ? quote : ')', start);
      found.pictures.emplace_back(value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
  }
}

// The urls of CSS declarations ("property: value; ..."), as a style attribute or the body of a
// style sheet's rules holds them.
void add_declaration_urls(std::string_view declarations, std::uint64_t vertices, UrlsFound found) {
  while (!declarations.empty()) {
    const std::size_t end = std::min(declarations.find_first_of(";{}"), declarations.size());
    const std::string_view declaration = declarations.substr(0, end);
    if (const auto colon = declaration.find(':'); colon != std::string_view::npos) {
      const std::string_view property = css_trimmed(declaration.substr(0, colon));
      add_urls(declaration.substr(colon + 1), draws_per_reference(property, vertices), found);
    }
    declarations.remove_prefix(std::min(end + 1, declarations.size()));
  }
}

// What the parser's callbacks gather. Reached through the parser context's private pointer.
struct SvgCount {
  xmlParserCtxtPtr parser = nullptr;
  std::optional<ImageRefusal> refusal;
  std::vector<SvgElement> elements;
  std::vector<std::uint32_t> open;  // the elements open around the reading position
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<Reference> sheet_references;  // from style sheets: they may apply to any element
  std::string style_sheet;                  // the text of the style element being read
  bool in_style = false;
  std::size_t references = 0;
  std::size_t embedded_pictures = 0;
  std::uint64_t entity_bytes = 0;

  void stop(ImageRefusal why) {
    if (!refusal) refusal = why;
    xmlStopParser(parser);
  }
};

SvgCount& count_of(void* context) { return *static_cast<SvgCount*>(static_cast<xmlParserCtxtPtr>(context)->_private); }

// A picture a data: address embeds is decoded by the engine as any other.
void check_embedded_picture(SvgCount& count, std::string_view address) {
  if (++count.embedded_pictures > kMaxEmbeddedPictures) return count.stop(ImageRefusal::TooComplex);
  auto picture = open_inline_image(address);
  if (!picture) return count.stop(ImageRefusal::TooComplex);
  const ByteReader read = [fd = picture->file.get()](std::uint64_t offset, std::span<std::uint8_t> into) {
    const auto got = read_some_at(fd, into, offset);
    return got ? *got : 0;
  };
  const bool svg = picture->content_type == "image/svg+xml";
  if ((svg ? svg_image_refusal(read, picture->size) : raster_image_refusal(read, picture->size))) count.stop(ImageRefusal::TooComplex);
}

struct Attribute {
  std::string_view name;  // with its prefix, "xlink:href"
  std::string_view value;
};

std::vector<Attribute> attributes_of(int count, const xmlChar** attributes, std::vector<std::string>& names) {
  std::vector<Attribute> list;
  names.clear();
  names.reserve(count);
  for (int index = 0; index < count; ++index) {
    const xmlChar** attribute = attributes + 5 * index;  // name, prefix, namespace, value, value end
    const std::string_view prefix = text_of(attribute[1]);
    names.push_back(prefix.empty() ? std::string(text_of(attribute[0])) : std::string(prefix) + ":" + std::string(text_of(attribute[0])));
    list.push_back({names.back(), std::string_view(reinterpret_cast<const char*>(attribute[3]), attribute[4] - attribute[3])});
  }
  return list;
}

void take_attributes(SvgCount& count, const std::vector<Attribute>& attributes) {
  std::uint64_t vertices = 1;
  for (const Attribute& attribute : attributes) {
    if (attribute.name == "d" || attribute.name == "points") vertices = vertices_of(attribute.value);
  }
  const std::uint32_t index = count.open.back();
  std::vector<Reference>& references = count.elements[index].references;
  std::vector<std::string> pictures;
  for (const auto& [name, value] : attributes) {
    if (name == "id" || name == "xml:id") {
      count.ids.try_emplace(std::string(value), index);  // the engine finds an id's first element
    } else if (name == "href" || name.ends_with(":href") || name == "src") {
      const std::string_view address = css_trimmed(value);
      if (address.starts_with('#')) references.push_back({std::string(address.substr(1)), 1});
      else if (is_data_address(address)) pictures.emplace_back(address);
    } else if (name == "style") {
      add_declaration_urls(value, vertices, {references, pictures});
    } else {
      add_urls(value, draws_per_reference(name, vertices), {references, pictures});
    }
  }
  count.references += references.size();
  if (count.references > kMaxSvgReferences) count.stop(ImageRefusal::TooComplex);
  for (const std::string& picture : pictures) check_embedded_picture(count, picture);
}

void start_element(void* context, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**,
                   int attribute_count, int, const xmlChar** attributes) {
  SvgCount& count = count_of(context);
  const std::string_view element = text_of(name);
  if (count.elements.size() >= kMaxSvgElements || count.open.size() >= kMaxSvgNesting) return count.stop(ImageRefusal::TooComplex);
  count.elements.push_back({count.open.empty() ? kNoParent : count.open.back(), 0, {}});
  count.open.push_back(static_cast<std::uint32_t>(count.elements.size() - 1));
  count.in_style = element == "style";
  std::vector<std::string> names;
  take_attributes(count, attributes_of(attribute_count, attributes, names));
}

void end_element(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  SvgCount& count = count_of(context);
  if (count.in_style) {
    std::vector<std::string> pictures;
    add_declaration_urls(count.style_sheet, 1, {count.sheet_references, pictures});
    for (const std::string& picture : pictures) check_embedded_picture(count, picture);
    count.style_sheet.clear();
    count.in_style = false;
  }
  if (!count.open.empty()) count.open.pop_back();
}

void characters(void* context, const xmlChar* text, int length) {
  SvgCount& count = count_of(context);
  if (count.in_style) {
    count.style_sheet.append(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    if (count.style_sheet.size() > kMaxStyleSheetBytes) count.stop(ImageRefusal::TooComplex);
  } else if (!count.open.empty()) {
    count.elements[count.open.back()].text_bytes += static_cast<std::uint64_t>(length);
  }
}

// Every use of an entity is counted against the budget, however the parser goes on to expand it.
xmlEntityPtr get_entity(void* context, const xmlChar* name) {
  xmlEntityPtr entity = xmlSAX2GetEntity(context, name);
  if (entity == nullptr || entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return entity;
  SvgCount& count = count_of(context);
  count.entity_bytes += static_cast<std::uint64_t>(std::max(entity->length, 1));
  if (count.entity_bytes > kMaxSvgEntityBytes) {
    count.stop(ImageRefusal::TooComplex);
    return nullptr;
  }
  return entity;
}

// Only entities of the file's own text: nothing is loaded from elsewhere.
void entity_declaration(void* context, const xmlChar* name, int type, const xmlChar* public_id, const xmlChar* system_id, xmlChar* content) {
  if (type != XML_INTERNAL_GENERAL_ENTITY && type != XML_INTERNAL_PARAMETER_ENTITY) return count_of(context).stop(ImageRefusal::TooComplex);
  xmlSAX2EntityDecl(context, name, type, public_id, system_id, content);
}

// An attribute default adds attributes the file does not show where they apply.
void attribute_declaration(void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar*, xmlEnumerationPtr values) {
  if (values) xmlFreeEnumeration(values);
  count_of(context).stop(ImageRefusal::TooComplex);
}

xmlParserInputPtr no_external_input(void*, const xmlChar*, const xmlChar*) { return nullptr; }

xmlSAXHandler counting_handler() {
  xmlSAXHandler handler{};
  xmlSAXVersion(&handler, 2);
  handler.startElementNs = start_element;
  handler.endElementNs = end_element;
  handler.characters = characters;
  handler.cdataBlock = characters;
  handler.ignorableWhitespace = nullptr;
  handler.comment = nullptr;
  handler.processingInstruction = nullptr;
  handler.reference = nullptr;
  handler.getEntity = get_entity;
  handler.entityDecl = entity_declaration;
  handler.attributeDecl = attribute_declaration;
  handler.resolveEntity = no_external_input;
  handler.externalSubset = nullptr;
  handler.warning = nullptr;
  handler.error = nullptr;
  handler.serror = nullptr;
  return handler;
}

// Parses the SVG, feeding it in pieces; the count, its refusal set when it went past a bound or
// did not parse.
SvgCount parsed(const ByteReader& read, std::uint64_t size) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });
  static xmlSAXHandler handler = counting_handler();
  SvgCount count;
  std::vector<std::uint8_t> piece(64 * 1024);
  for (std::uint64_t offset = 0; offset < size && !count.refusal;) {
    const std::size_t got = read(offset, std::span(piece).first(std::min<std::uint64_t>(piece.size(), size - offset)));
    if (got == 0) {
      count.refusal = ImageRefusal::Unreadable;
      break;
    }
    const char* bytes = reinterpret_cast<const char*>(piece.data());
    if (count.parser == nullptr) {
      count.parser = xmlCreatePushParserCtxt(&handler, nullptr, bytes, static_cast<int>(got), nullptr);
      if (count.parser == nullptr) {
        count.refusal = ImageRefusal::Unreadable;
        break;
      }
      count.parser->_private = &count;
      xmlCtxtUseOptions(count.parser, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    } else {
      xmlParseChunk(count.parser, bytes, static_cast<int>(got), 0);
    }
    offset += got;
  }
  if (count.parser == nullptr) {
    if (!count.refusal) count.refusal = ImageRefusal::Unreadable;
    return count;
  }
  if (!count.refusal) xmlParseChunk(count.parser, nullptr, 0, 1);
  // The parser's own guard against entities that expand out of all proportion is a bound too.
  if (!count.refusal && !count.parser->wellFormed) {
    count.refusal = count.parser->errNo == XML_ERR_ENTITY_LOOP ? ImageRefusal::TooComplex : ImageRefusal::Unreadable;
  }
  if (count.parser->myDoc) xmlFreeDoc(count.parser->myDoc);
  xmlFreeParserCtxt(count.parser);
  count.parser = nullptr;
  return count;
}

std::uint64_t own_cost(const SvgElement& element) { return 1 + element.text_bytes / kGlyphsPerElement; }

// What each element costs to draw with everything it draws again, each reference drawing its
// target's whole tree as often as it says; nullopt past kMaxSvgDrawnElements or for a reference
// that leads back into itself.
std::optional<std::uint64_t> drawn_cost(const SvgCount& count) {
  const std::vector<SvgElement>& elements = count.elements;
  const std::size_t size = elements.size();
  struct Draw {
    std::uint32_t element;
    std::uint64_t times;
  };
  std::vector<std::vector<Draw>> draws(size);
  for (std::uint32_t index = 0; index < size; ++index) {
    if (elements[index].parent != kNoParent) draws[elements[index].parent].push_back({index, 1});
    for (const Reference& reference : elements[index].references) {
      if (const auto found = count.ids.find(reference.target); found != count.ids.end()) draws[index].push_back({found->second, reference.times});
    }
  }
  enum class Mark : std::uint8_t { New, Open, Done };
  std::vector<Mark> marks(size, Mark::New);
  std::vector<std::uint64_t> cost(size);
  for (std::uint32_t index = 0; index < size; ++index) cost[index] = own_cost(elements[index]);
  const auto add = [](std::uint64_t& to, std::uint64_t times, std::uint64_t what) {
    if (what != 0 && times > kMaxSvgDrawnElements / what) return false;
    to += times * what;
    return to <= kMaxSvgDrawnElements;
  };
  std::uint64_t total = 0;
  for (std::uint32_t root = 0; root < size; ++root) {
    if (elements[root].parent != kNoParent || marks[root] != Mark::New) continue;
    std::vector<std::pair<std::uint32_t, std::size_t>> path{{root, 0}};  // element, next of its draws
    marks[root] = Mark::Open;
    while (!path.empty()) {
      auto& [element, next] = path.back();
      if (next == draws[element].size()) {
        const std::uint32_t finished = element;
        marks[finished] = Mark::Done;
        path.pop_back();
        if (path.empty() && !add(total, 1, cost[finished])) return std::nullopt;
        continue;
      }
      const Draw drawn = draws[element][next];
      if (marks[drawn.element] == Mark::Open) return std::nullopt;
      if (marks[drawn.element] == Mark::Done) {
        ++next;
        if (!add(cost[element], drawn.times, cost[drawn.element])) return std::nullopt;
        continue;
      }
      marks[drawn.element] = Mark::Open;
      path.emplace_back(drawn.element, 0);
    }
  }
  // A style sheet's references may apply to every element.
  for (const Reference& reference : count.sheet_references) {
    const auto found = count.ids.find(reference.target);
    if (found == count.ids.end()) continue;
    if (!add(total, std::uint64_t(size) * reference.times, cost[found->second])) return std::nullopt;
  }
  return total;
}

}  // namespace

std::optional<ImageRefusal> svg_image_refusal(const ByteReader& read, std::uint64_t size) {
  const SvgCount count = parsed(read, size);
  if (count.refusal) return count.refusal;
  if (!drawn_cost(count)) return ImageRefusal::TooComplex;
  return std::nullopt;
}

}  // namespace brenlo
