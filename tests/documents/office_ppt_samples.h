// PowerPoint 97-2003 fixtures: "PowerPoint Document" streams built record by record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "documents/office_doc_samples.h"

namespace brenlo::testing {

inline std::string ppt_atom(int type, const std::string& data, int instance = 0) {
  return le_bytes(instance << 4, 2) + le_bytes(type, 2) + le_bytes(data.size(), 4) + data;
}

inline std::string ppt_container(int type, const std::string& body, int instance = 0) {
  return le_bytes(0x0F | (instance << 4), 2) + le_bytes(type, 2) + le_bytes(body.size(), 4) + body;
}

inline std::string ppt_wide(const std::u16string& text) {
  std::string out;
  for (const char16_t c : text) out += le_bytes(c, 2);
  return out;
}

// A TextHeaderAtom: 0 title, 1 body, 4 other (a text box).
inline std::string ppt_text_header(int kind) { return ppt_atom(3999, le_bytes(kind, 4)); }

inline std::string ppt_slide_persist(int persist_id) { return ppt_atom(1011, le_bytes(persist_id, 4) + std::string(16, '\0')); }

// A PowerPoint 97-2003 stream: a slide list with two slides, a title and body lines each, one in
// UTF-16 and one in 8-bit text, and notes that must not show. `encrypted` adds a crypt session.
inline std::string sample_ppt_stream(bool encrypted = false) {
  const std::string slides =
      ppt_slide_persist(0) + ppt_text_header(0) + ppt_atom(4000, ppt_wide(u"项目计划")) + ppt_text_header(1) +
      ppt_atom(4000, ppt_wide(u"目标：上线\rBudget review")) + ppt_slide_persist(0) + ppt_text_header(0) +
      ppt_atom(4008, "Next steps") + ppt_text_header(1) + ppt_atom(4008, "Hire\rLaunch");
  std::string document = ppt_container(4080, slides) + ppt_container(1008, ppt_text_header(1) + ppt_atom(4008, "speaker notes"));
  if (encrypted) document += ppt_container(0x2F14, ppt_atom(1, "x"));
  return ppt_container(1000, document);
}

// A shape of a slide's drawing whose client text box holds `text_box` (a reference to a slide
// list text, or a text header and text of its own).
inline std::string ppt_shape(const std::string& text_box) {
  return ppt_container(0xF004, ppt_atom(0xF00A, std::string(8, '\0')) + ppt_container(0xF00D, text_box));
}

inline std::string ppt_text_reference(int index) { return ppt_atom(3998, le_bytes(index, 4)); }

inline std::string ppt_own_text(int kind, const std::u16string& text) {
  return ppt_text_header(kind) + ppt_atom(4000, ppt_wide(text));
}

// A StyleTextPropAtom whose paragraph runs each cover `characters` characters at an indent level,
// bulleted or not; a run with a tab-stop list before its end shows the fields' walk holds.
struct PptParagraphRun {
  int characters;
  int level;
  bool bulleted;
};
inline std::string ppt_paragraph_styles(const std::vector<PptParagraphRun>& runs) {
  std::string data;
  for (const auto& [characters, level, bulleted] : runs) {
    // masks: has-bullet (bit 0), alignment (bit 11), tab stops (bit 20)
    data += le_bytes(characters, 4) + le_bytes(level, 2) + le_bytes(0x01 | 0x800 | 0x100000, 4) + le_bytes(bulleted ? 1 : 0, 2) +
            le_bytes(0, 2) + le_bytes(1, 2) + le_bytes(720, 2) + le_bytes(0, 2);
  }
  return ppt_atom(4001, data + le_bytes(100, 4) + le_bytes(0, 4));  // and one character run, not read
}

// A slide container whose drawing holds these shapes.
inline std::string ppt_drawn_slide(const std::vector<std::string>& shapes) {
  std::string group;
  for (const std::string& shape : shapes) group += shape;
  return ppt_container(1006, ppt_atom(1007, std::string(24, '\0')) +
                                 ppt_container(0x040C, ppt_container(0xF002, ppt_container(0xF003, group))));
}

// A deck of three slides whose drawings hold text boxes beside the placeholders that show the
// slide list's texts. The slide containers stand in another order than the slides, and an older
// persist directory (an earlier save's) maps the slides to the wrong ones.
inline std::string sample_ppt_with_drawings() {
  const std::string list = ppt_container(
      4080, ppt_slide_persist(1) + ppt_text_header(0) + ppt_atom(4000, ppt_wide(u"项目计划")) + ppt_text_header(1) +
                ppt_atom(4008, "Goals\rBudget") + ppt_slide_persist(2) + ppt_text_header(0) + ppt_atom(4008, "Next steps") +
                ppt_slide_persist(3));
  const std::string document = ppt_container(1000, list);
  const std::string second = ppt_drawn_slide({ppt_shape(ppt_text_reference(0)), ppt_shape(ppt_own_text(4, u"备注框 Text box"))});
  const std::string first = ppt_drawn_slide({ppt_shape(ppt_text_reference(1)), ppt_shape(ppt_own_text(4, u"Budget box")),
                                             ppt_shape(ppt_own_text(0, u"项目计划"))});
  const std::string third = ppt_drawn_slide({ppt_shape(ppt_own_text(4, u"Only drawn\rSecond line"))});
  const std::size_t second_at = document.size();
  const std::size_t first_at = second_at + second.size();
  const std::size_t third_at = first_at + first.size();
  const auto directory = [](std::size_t one, std::size_t two, std::size_t three) {
    return ppt_atom(6002, le_bytes(1 | (3 << 20), 4) + le_bytes(one, 4) + le_bytes(two, 4) + le_bytes(three, 4));
  };
  return document + second + first + third + directory(second_at, first_at, third_at) + directory(first_at, second_at, third_at);
}

}  // namespace brenlo::testing
