/*
 * Feeds ReadDiscMetadata text from memory: a whole file yields its decoded name, and damaged input
 * yields a one-line problem with no name.
 */
#include "graph/engine/disc/disc_metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::engine {
namespace {

DiscMetadata Read(const std::string& text) {
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  return ReadDiscMetadata(bytes);
}

const std::string kWhole =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<disclib xmlns=\"urn:BDA:bdmv;disclib\" xmlns:di=\"urn:BDA:bdmv;discinfo\">\n"
    "  <di:discinfo>\n"
    "    <di:title><di:name>Caf\xc3\xa9 &amp; Friends</di:name><di:numSets>1</di:numSets></di:title>\n"
    "    <di:language>eng</di:language>\n"
    "  </di:discinfo>\n"
    "</disclib>\n";

TEST(DiscMetadataTest, ReadsTheDiscsName) {
  const DiscMetadata metadata = Read(kWhole);
  EXPECT_TRUE(metadata.readable);
  EXPECT_EQ(metadata.name, "Caf\xc3\xa9 & Friends");

  // The elements have no namespace, which IsDiscInfo accepts, but there is no di:title, so the
  // name stays empty.
  const DiscMetadata nameless = Read("<?xml version=\"1.0\"?><disclib><discinfo/></disclib>");
  EXPECT_TRUE(nameless.readable);
  EXPECT_EQ(nameless.name, "");
}

// Whatever the parser finds wrong is a reason, never a line of its own on
// standard error (which the end-to-end tests watch).
TEST(DiscMetadataTest, ADamagedFileSaysWhy) {
  std::string notUtf8 = kWhole;
  // Replaces the first byte of the two-byte é with a lone 0xE9, which is invalid UTF-8.
  notUtf8[notUtf8.find("Caf") + 3] = '\xe9';
  // The inputs are a file cut after 150 bytes, bad UTF-8, three NUL bytes and empty input.
  for (const std::string& damaged : {kWhole.substr(0, 150), notUtf8, std::string("\0\0\0", 3), std::string()}) {
    const DiscMetadata metadata = Read(damaged);
    EXPECT_FALSE(metadata.readable);
    EXPECT_FALSE(metadata.problem.empty());
    EXPECT_EQ(metadata.problem.find('\n'), std::string::npos) << metadata.problem;
    EXPECT_EQ(metadata.name, "");
  }
}

}  // namespace
}  // namespace quorvex::engine
