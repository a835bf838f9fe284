#include "convert/html/text_wrap.h"

#include "convert/html/unicode_text.h"

namespace brenlo {
namespace {

// An unbreakable piece of a line.
struct Atom {
  std::string text;
  int width = 0;
  bool space_before = false;
};

// Closing punctuation that must not begin a line.
bool is_closing_punctuation(char32_t c) {
  switch (c) {
    case U'，': case U'。': case U'、': case U'；': case U'：': case U'？': case U'！':
    case U'）': case U'」': case U'』': case U'》': case U'〉': case U'】': case U'〕':
    case U'”': case U'’': case U'…': case U',': case U'.': case U';': case U':':
    case U'?': case U'!': case U')': case U']': case U'}':
      return true;
    default:
      return false;
  }
}

std::vector<Atom> split_atoms(std::string_view text) {
  std::vector<Atom> atoms;
  bool space = false;
  bool previous_wide = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::DecodedChar c = unicode::decode_utf8_at(text, pos);
    const std::string_view bytes = text.substr(pos, c.length);
    pos += c.length;
    if (c.code_point == U' ') {
      space = true;
      continue;
    }
    const int width = unicode::display_width(c.code_point);
    const bool starts_atom = atoms.empty() || space ||
                             (!is_closing_punctuation(c.code_point) && (width == 2 || previous_wide));
    if (starts_atom) {
      atoms.push_back({std::string(bytes), width, space && !atoms.empty()});
    } else {
      atoms.back().text += bytes;
      atoms.back().width += width;
    }
    previous_wide = width == 2;
    space = false;
  }
  return atoms;
}

// Cuts an atom wider than a line into pieces of at most `width` columns.
std::vector<Atom> cut_atom(const Atom& atom, int width) {
  std::vector<Atom> pieces{{"", 0, atom.space_before}};
  for (std::size_t pos = 0; pos < atom.text.size();) {
    const unicode::DecodedChar c = unicode::decode_utf8_at(atom.text, pos);
    const int w = unicode::display_width(c.code_point);
    if (pieces.back().width + w > width && pieces.back().width > 0) pieces.push_back({"", 0, false});
    pieces.back().text.append(atom.text, pos, c.length);
    pieces.back().width += w;
    pos += c.length;
  }
  return pieces;
}

std::string with_plain_spaces(std::string line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size(); ++pos) {
    if (line.compare(pos, 2, "\xC2\xA0") == 0) {
      out += ' ';
      ++pos;
    } else {
      out += line[pos];
    }
  }
  return out;
}

}  // namespace

int text_width(std::string_view text) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const unicode::DecodedChar c = unicode::decode_utf8_at(text, pos);
    width += unicode::display_width(c.code_point);
    pos += c.length;
  }
  return width;
}

std::vector<std::string> wrap_text(std::string_view paragraph, int width) {
  std::vector<std::string> lines;
  std::string line;
  int line_width = 0;
  const auto place = [&](const Atom& atom) {
    const bool space = atom.space_before && line_width > 0;
    if (line_width > 0 && line_width + (space ? 1 : 0) + atom.width > width) {
      lines.push_back(with_plain_spaces(std::move(line)));
      line.clear();
      line_width = 0;
    }
    if (line_width > 0 && atom.space_before) {
      line += ' ';
      ++line_width;
    }
    line += atom.text;
    line_width += atom.width;
  };
  for (const Atom& atom : split_atoms(paragraph)) {
    if (atom.width <= width) {
      place(atom);
      continue;
    }
    for (const Atom& piece : cut_atom(atom, width)) place(piece);
  }
  if (line_width > 0 || !line.empty()) lines.push_back(with_plain_spaces(std::move(line)));
  return lines;
}

}  // namespace brenlo
