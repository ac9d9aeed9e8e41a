#ifndef QUORVEX_GRAPH_ENGINE_PARSE_LANGUAGE_CODES_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_LANGUAGE_CODES_H_

#include <string>
#include <string_view>

namespace quorvex::engine {

// The ISO 639-2 bibliographic code, the form Matroska's Language element
// holds ("fre", "ger"), of a code in any of the forms sources carry: ISO
// 639-2 bibliographic or terminology ("fra"), ISO 639-1 ("fr"), in any
// letter case. The special codes (mul, und, zxx, mis) and the local-use
// codes qaa to qtz are codes too. Empty for anything else. The codes are
// the iso-codes package's, made into a table at build time.
std::string BibliographicLanguageCode(std::string_view code);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_LANGUAGE_CODES_H_
