#include "graph/engine/parse/language_codes.h"

#include <algorithm>

namespace quorvex::engine {
namespace {

struct LanguageCode {
  std::string_view terminology;    // ISO 639-2/T, "fra"
  std::string_view bibliographic;  // ISO 639-2/B, "fre"; the same for most
  std::string_view twoLetter;      // ISO 639-1, "fr"; empty for most
};

struct LanguageCodeRange {
  std::string_view first;
  std::string_view last;
};

// kLanguageCodes and kLanguageCodeRanges.
#include "iso_639_2_table.inc"

// Codes are ASCII letters; no locale decides what a letter is.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool AllSmallLetters(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::string BibliographicLanguageCode(std::string_view code) {
  const std::string lower = LowerAscii(code);
  if ((lower.size() != 2 && lower.size() != 3) || !AllSmallLetters(lower)) return {};
  for (const LanguageCode& language : kLanguageCodes) {
    if (lower == language.terminology || lower == language.bibliographic || lower == language.twoLetter) {
      return std::string(language.bibliographic);
    }
  }
  if (lower.size() == 3) {
    for (const LanguageCodeRange& range : kLanguageCodeRanges) {
      if (!range.first.empty() && range.first <= lower && lower <= range.last) return lower;
    }
  }
  return {};
}

}  // namespace quorvex::engine
