#include "graph/engine/disc/disc_metadata.h"

#include <climits>
#include <memory>
#include <string_view>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace quorvex::engine {
namespace {

// The namespace of the disc information elements, "di:" in the file.
constexpr std::string_view kDiscInfo = "urn:BDA:bdmv;discinfo";

struct ParserFree {
  void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};
struct DocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct TextFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

// libxml2 prints what it finds wrong unless a handler takes it; the reason
// is kept in the parser's context either way. (The handler's error is const
// only in newer libxml2 releases.)
const xmlStructuredErrorFunc kSwallow = [](void*, auto) {};

std::string_view Text(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

bool IsDiscInfo(const xmlNode& node, std::string_view name) {
  return node.type == XML_ELEMENT_NODE && Text(node.name) == name &&
         (node.ns == nullptr || Text(node.ns->href) == kDiscInfo);
}

// The first di:name within a di:title, depth first.
const xmlNode* FindName(const xmlNode* node) {
  for (; node != nullptr; node = node->next) {
    if (IsDiscInfo(*node, "name") && node->parent != nullptr && IsDiscInfo(*node->parent, "title")) return node;
    if (const xmlNode* found = FindName(node->children)) return found;
  }
  return nullptr;
}

}  // namespace

DiscMetadata ReadDiscMetadata(std::span<const uint8_t> file) {
  DiscMetadata metadata;
  if (file.size() > INT_MAX) {
    metadata.problem = "too large";
    return metadata;
  }
  xmlSetStructuredErrorFunc(nullptr, kSwallow);
  const std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
  if (parser == nullptr) {
    metadata.problem = "out of memory";
    return metadata;
  }
  const std::unique_ptr<xmlDoc, DocumentFree> document(
      xmlCtxtReadMemory(parser.get(), reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size()),
                        nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (document == nullptr || !parser->wellFormed) {
    const xmlError* error = xmlCtxtGetLastError(parser.get());
    // libxml2's message may go on over a second line; the reason is the first.
    std::string problem(error != nullptr && error->message != nullptr ? error->message : "not XML");
    problem = problem.substr(0, problem.find('\n'));
    while (!problem.empty() && (problem.back() == ' ' || problem.back() == '!' || problem.back() == ',')) {
      problem.pop_back();
    }
    if (problem.empty()) problem = "not XML";
    if (error != nullptr && error->line > 0 && problem.find("line ") == std::string::npos) {
      problem += " on line " + std::to_string(error->line);
    }
    metadata.problem = problem;
    return metadata;
  }
  metadata.readable = true;
  if (const xmlNode* name = FindName(xmlDocGetRootElement(document.get()))) {
    const std::unique_ptr<xmlChar, TextFree> text(xmlNodeGetContent(name));
    metadata.name = std::string(Text(text.get()));
  }
  return metadata;
}

}  // namespace quorvex::engine
