/*
 * Wraps a paragraph by splitting it into unbreakable atoms and placing them greedily on lines.
 * for_each_atom hands out one atom at a time as a view into the paragraph, so the paragraph must
 * outlive the call. wrap_text appends each atom to the current line or starts a new one; an atom
 * wider than a whole line first goes through cut_atom. Widths are display columns, while views and
 * positions count bytes.
 */
#include "convert/html/text_wrap.h"

#include "convert/html/display_width.h"
#include "lib/text.h"

namespace brenlo {
namespace {

// An unbreakable piece of a line, a view into the paragraph.
struct Atom {
  std::string_view text;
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

// Calls `visit` with each atom of the text, in order, without storing them.
template <typename Visit>
void for_each_atom(std::string_view text, Visit visit) {
  Atom atom;
  bool have_atom = false;
  bool space = false;
  bool previous_wide = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar c = decode_utf8_at(text, pos);
    const std::size_t start = pos;
    pos += c.length;
    if (c.code_point == U' ') {
      space = true;
      continue;
    }
    const int width = display_width(c.code_point);
    // A wide character starts its own atom, and so does whatever follows one, unless it is closing
    // punctuation with no space before it. "ab中文。" gives "ab", "中" and "文。", with widths 2, 2 and
    // 4.
    const bool starts_atom =
        !have_atom || space || (!is_closing_punctuation(c.code_point) && (width == 2 || previous_wide));
    if (starts_atom) {
      if (have_atom) visit(atom);
      // Leading spaces are dropped here, and a run of spaces counts as one.
      atom = {text.substr(start, c.length), width, space && have_atom};
      have_atom = true;
    } else {  // the character follows the atom's last one directly
      atom.text = std::string_view(atom.text.data(), atom.text.size() + c.length);
      atom.width += width;
    }
    previous_wide = width == 2;
    space = false;
  }
  if (have_atom) visit(atom);
}

// Cuts an atom wider than a line: the first piece fills `first_width` columns (what is left of
// the current line), the others a whole line each.
std::vector<Atom> cut_atom(const Atom& atom, int first_width, int width) {
  // The empty first view already points at the atom's start, because the loop grows each piece
  // from its data pointer.
  std::vector<Atom> pieces{{atom.text.substr(0, 0), 0, atom.space_before}};
  int limit = first_width;
  for (std::size_t pos = 0; pos < atom.text.size();) {
    const DecodedChar c = decode_utf8_at(atom.text, pos);
    const int w = display_width(c.code_point);
    // An empty piece takes its first character even when that is too wide, so no piece stays
    // empty; place then moves it to a new line.
    if (pieces.back().width + w > limit && pieces.back().width > 0) {
      pieces.push_back({atom.text.substr(pos, 0), 0, false});
      limit = width;
    }
    Atom& piece = pieces.back();
    piece.text = std::string_view(piece.text.data(), piece.text.size() + c.length);
    piece.width += w;
    pos += c.length;
  }
  return pieces;
}

// A finished line, its no-break spaces made plain.
std::string with_plain_spaces(std::string line) {
  // Replaced only after wrapping, as a plain space earlier would have been a break opportunity.
  constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
  if (line.find(kNoBreakSpace) == std::string::npos) return line;
  std::string out;
  out.reserve(line.size());
  for (std::size_t pos = 0; pos < line.size();) {
    if (line.compare(pos, kNoBreakSpace.size(), kNoBreakSpace) == 0) {
      out += ' ';
      pos += kNoBreakSpace.size();
    } else {
      out += line[pos++];
    }
  }
  return out;
}

}  // namespace

int text_width(std::string_view text) {
  int width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedChar c = decode_utf8_at(text, pos);
    width += display_width(c.code_point);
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
    // Checks line_width again, since a break just above resets it and the space must then vanish.
    if (line_width > 0 && atom.space_before) {
      line += ' ';
      ++line_width;
    }
    line += atom.text;
    line_width += atom.width;
  };
  for_each_atom(paragraph, [&](const Atom& atom) {
    if (atom.width <= width) {
      place(atom);
      return;
    }
    // With width 10, 4 columns used and a 12-column word after a space, room is 5, so the pieces
    // take 5 and 7 columns.
    const int room = line_width > 0 ? width - line_width - (atom.space_before ? 1 : 0) : width;
    for (const Atom& piece : cut_atom(atom, room > 0 ? room : width, width)) place(piece);
  });
  // The second test keeps a line that holds only zero-width characters; an empty paragraph gives
  // no lines.
  if (line_width > 0 || !line.empty()) lines.push_back(with_plain_spaces(std::move(line)));
  return lines;
}

}  // namespace brenlo
