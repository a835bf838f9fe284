/*
 * Turns the locale number of a MOBI header into an English language name by binary search in a
 * constant table. The search relies on the entries being sorted by id with no id repeated, so a
 * new language has to be inserted at its place in the order.
 */
#include "convert/ebook/mobi_language.h"

#include <algorithm>
#include <iterator>

namespace brenlo {
namespace {

struct Language {
  std::uint8_t id;
  std::string_view name;
};

// Sorted by id. Id 26 is shared by Croatian and Serbian (told apart by the dialect byte only).
constexpr Language kLanguages[] = {
    {0, "Neutral"},     {1, "Arabic"},      {2, "Bulgarian"},   {3, "Catalan"},     {4, "Chinese"},
    {5, "Czech"},       {6, "Danish"},      {7, "German"},      {8, "Greek"},       {9, "English"},
    {10, "Spanish"},    {11, "Finnish"},    {12, "French"},     {13, "Hebrew"},     {14, "Hungarian"},
    {15, "Icelandic"},  {16, "Italian"},    {17, "Japanese"},   {18, "Korean"},     {19, "Dutch"},
    {20, "Norwegian"},  {21, "Polish"},     {22, "Portuguese"}, {23, "Romansh"},    {24, "Romanian"},
    {25, "Russian"},    {26, "Croatian"},   {27, "Slovak"},     {28, "Albanian"},   {29, "Swedish"},
    {30, "Thai"},       {31, "Turkish"},    {32, "Urdu"},       {33, "Indonesian"}, {34, "Ukrainian"},
    {35, "Belarusian"}, {36, "Slovenian"},  {37, "Estonian"},   {38, "Latvian"},    {39, "Lithuanian"},
    {41, "Persian"},    {42, "Vietnamese"}, {43, "Armenian"},   {44, "Azerbaijani"}, {45, "Basque"},
    {46, "Sorbian"},    {47, "Macedonian"}, {48, "Sotho"},      {49, "Tsonga"},     {50, "Tswana"},
    {52, "Xhosa"},      {53, "Zulu"},       {54, "Afrikaans"},  {55, "Georgian"},   {56, "Faroese"},
    {57, "Hindi"},      {58, "Maltese"},    {59, "Sami"},       {62, "Malay"},      {63, "Kazakh"},
    {65, "Swahili"},    {67, "Uzbek"},      {68, "Tatar"},      {69, "Bengali"},    {70, "Punjabi"},
    {71, "Gujarati"},   {72, "Oriya"},      {73, "Tamil"},      {74, "Telugu"},     {75, "Kannada"},
    {76, "Malayalam"},  {77, "Assamese"},   {78, "Marathi"},    {79, "Sanskrit"},   {87, "Konkani"},
    {97, "Nepali"},
};

}  // namespace

std::string_view mobi_language_name(std::uint32_t locale) {
  // Masking drops the dialect bits, so variants of one language share an entry: 0x0409 and 0x0809
  // both give 9, English.
  const auto id = static_cast<std::uint8_t>(locale & 0xFF);
  const auto it = std::lower_bound(std::begin(kLanguages), std::end(kLanguages), id,
                                   [](const Language& l, std::uint8_t value) { return l.id < value; });
  // lower_bound stops at the first id not below the one sought, so equality must still be tested:
  // 40 is a gap in the table and lands on 41, Persian, but has to give "Unknown". Ids above 97
  // reach the end, which must not be dereferenced.
  return it != std::end(kLanguages) && it->id == id ? it->name : "Unknown";
}

}  // namespace brenlo
