#ifndef QUORVEX_GRAPH_ENGINE_DISC_DISC_METADATA_H_
#define QUORVEX_GRAPH_ENGINE_DISC_DISC_METADATA_H_

#include <cstdint>
#include <span>
#include <string>

namespace quorvex::engine {

// What a Blu-ray's disc metadata file (BDMV/META/DL/bdmt_eng.xml) says:
// the disc's name, read with libxml2. The parser's own complaints never
// reach standard error; a file it cannot read whole is damaged, with the
// parser's first reason.
struct DiscMetadata {
  bool readable = false;
  std::string name;     // empty when the file names no disc
  std::string problem;  // why it is not readable
};
DiscMetadata ReadDiscMetadata(std::span<const uint8_t> file);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_DISC_METADATA_H_
