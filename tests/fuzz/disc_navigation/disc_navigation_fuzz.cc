// Reads any bytes as a disc's navigation files, as a remux of a disc's
// stream file does: a Blu-ray's through our readers, and what we make of
// their answers. The first byte is kept for the shape of the seeds; two more
// give the length of the first file; the rest is the second: the clip
// information BDMV/CLIPINF/00800.clpi and the playlist
// BDMV/PLAYLIST/00001.mpls.
// Checks: no fault in our readers (the sanitizers), and one chapter label
// for each chapter put on the source.
//
// A DVD's title set information is read by libdvdread, which is not fuzzed
// here: libdvdread 6.1.3 writes through a null pointer in ifoRead_PGCIT when
// a damaged IFO asks for more memory than it is given, a fault of the
// library that fuzzing it finds within seconds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "graph/engine/disc/bluray_navigation.h"
#include "graph/engine/disc/disc_context.h"
#include "graph/engine/libav/libav_handles.h"
#include "platform/media_file.h"
#include "platform/reporter.h"

namespace {

namespace fs = std::filesystem;

// Reports are expected for damaged files; a fuzzer's log needs none.
class Silence final : public quorvex::Reporter {
 public:
  void Report(std::string_view) override {}
};

// A disc folder of the run's own, removed when the run ends.
class DiscFolder {
 public:
  DiscFolder() : path_(fs::temp_directory_path() / ("quorvex-disc-fuzz-" + std::to_string(std::random_device()()))) {
    fs::create_directories(path_ / "BDMV" / "CLIPINF");
    fs::create_directories(path_ / "BDMV" / "PLAYLIST");
    fs::create_directories(path_ / "BDMV" / "STREAM");
  }
  ~DiscFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& Folder() {
  static const DiscFolder folder;
  return folder.path();
}

void Write(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

// libdvdread asks for absurd sizes when an IFO's counts are damaged, and
// copes when it gets none, as it does outside the sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
// libdvdread 6.1.3 loses a few bytes of some damaged IFOs it gives up on (a
// C program of DVDOpen, ifoOpen, ifoClose and DVDClose alone shows it):
// the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdvdread.so\n"; }

// libdvdread also asks for gigabytes for some damaged IFOs; outside the
// sanitizer that costs address space only, since it reads no more than the
// file holds.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> arguments(*argv, *argv + *argc);
  static char limit[] = "-malloc_limit_mb=16384";
  arguments.insert(arguments.begin() + 1, limit);
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size() - 1);
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Silence silence;
  if (size < 3) return 0;
  const size_t first = std::min<size_t>(size - 3, (size_t{data[1]} << 8) | data[2]);
  const uint8_t* second = data + 3 + first;
  const size_t secondSize = size - 3 - first;
  const fs::path& root = Folder();
  Write(root / "BDMV" / "CLIPINF" / "00800.clpi", data + 3, first);
  Write(root / "BDMV" / "PLAYLIST" / "00001.mpls", second, secondSize);
  const quorvex::engine::DiscContext context =
      quorvex::engine::ReadBlurayContext(quorvex::SystemMediaFiles(), silence, {root, "00800"});
  // What was read goes onto a source as the splitter holds it.
  quorvex::engine::InputFormatHandle format(avformat_alloc_context());
  for (const int id : {0x80, 0x1011, 0x1100}) avformat_new_stream(format.get(), nullptr)->id = id;
  format->start_time = 0;
  format->duration = 10'000'000;
  const auto labels = quorvex::engine::ApplyDiscContext(context, *format);
  if (labels.size() != format->nb_chapters) __builtin_trap();
  return 0;
}
