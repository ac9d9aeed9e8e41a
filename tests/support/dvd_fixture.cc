#include "dvd_fixture.h"

#include <cstring>

namespace quorvex::test_support {

void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value >> 16);
  Put16(bytes, at + 2, value & 0xffff);
}

std::vector<uint8_t> TitleSet() {
  std::vector<uint8_t> file(3 * 2048, 0);
  std::memcpy(file.data(), "DVDVIDEO-VTS", 12);
  Put32(file, 0x1C, 2);  // its last sector
  Put32(file, 0xC8, 1);  // the table of parts
  Put32(file, 0xCC, 2);  // the programme chains
  Put16(file, 0x202, 2);
  file[0x204] = 0x04;  // AC-3, a language code
  file[0x206] = 'e';
  file[0x207] = 'n';
  file[0x20C] = (2 << 5) | 0x04;  // MPEG audio
  file[0x20E] = 'f';
  file[0x20F] = 'r';

  const size_t parts = 2048;
  Put16(file, parts, 1);
  Put32(file, parts + 4, 8 + 4 + 3 * 4 - 1);
  Put32(file, parts + 8, 12);
  for (uint32_t i = 0; i < 3; ++i) {
    Put16(file, parts + 12 + 4 * i, 1);
    Put16(file, parts + 14 + 4 * i, i + 1);
  }

  const size_t chains = 2 * 2048;
  Put16(file, chains, 1);
  Put32(file, chains + 4, 2047);
  Put32(file, chains + 8 + 4, 16);
  const size_t chain = chains + 16;
  file[chain + 2] = 3;
  file[chain + 3] = 3;
  Put16(file, chain + 0x0C, 0x8000);
  Put16(file, chain + 0x0E, 0x8100);
  Put16(file, chain + 0xE6, 0xEC);
  Put16(file, chain + 0xE8, 0xF0);
  for (uint8_t i = 0; i < 3; ++i) file[chain + 0xEC + i] = static_cast<uint8_t>(i + 1);
  for (uint32_t i = 0; i < 3; ++i) {
    const size_t cell = chain + 0xF0 + 24 * i;
    file[cell] = i == 2 ? 0x50 : 0x00;                      // the last cell: first of an angle block
    file[cell + 6] = static_cast<uint8_t>(0x10 * (i + 1));  // 10, 20, 30 s
    file[cell + 7] = 0xC0 | 0x15;                           // 15 frames at 29.97
    Put32(file, cell + 8, 500 * i);
    Put32(file, cell + 20, 500 * i + 499);
  }
  return file;
}

}  // namespace quorvex::test_support
