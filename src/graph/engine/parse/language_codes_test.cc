#include "graph/engine/parse/language_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::engine {
namespace {

TEST(LanguageCodesTest, EveryFormBecomesTheBibliographicCode) {
  struct Case {
    std::string code;
    std::string bibliographic;  // empty: no language code
  };
  for (const Case& c : {
           // ISO 639-2/B stays, 639-2/T and 639-1 become it.
           Case{"fre", "fre"}, Case{"fra", "fre"}, Case{"fr", "fre"}, Case{"deu", "ger"}, Case{"ger", "ger"},
           Case{"de", "ger"}, Case{"ces", "cze"}, Case{"cs", "cze"}, Case{"zho", "chi"}, Case{"nld", "dut"},
           Case{"eng", "eng"}, Case{"en", "eng"}, Case{"jpn", "jpn"}, Case{"ja", "jpn"},
           // Letter case is no part of a code.
           Case{"ITA", "ita"}, Case{"It", "ita"}, Case{"DEU", "ger"}, Case{"FrE", "fre"},
           // Languages without a two-letter code, and the special codes.
           Case{"ace", "ace"}, Case{"mul", "mul"}, Case{"und", "und"}, Case{"zxx", "zxx"}, Case{"mis", "mis"},
           // The local-use range.
           Case{"qaa", "qaa"}, Case{"QTZ", "qtz"}, Case{"qcd", "qcd"}, Case{"qua", ""},
           // Not codes at all.
           Case{"Oth", ""}, Case{"xx", ""}, Case{"q12", ""}, Case{"", ""}, Case{"e", ""}, Case{"engl", ""},
           Case{"zzz", ""}, Case{"en ", ""}, Case{std::string("de\0", 3), ""}, Case{"\xe9ng", ""},
           // The older two-letter forms are DVDs' own, not ISO 639-1's.
           Case{"iw", ""}}) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(BibliographicLanguageCode(c.code), c.bibliographic);
  }
}

}  // namespace
}  // namespace quorvex::engine
