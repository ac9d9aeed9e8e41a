// Reads any bytes as a disc's navigation files, as a remux of a disc's
// stream file does, through our readers, and what we make of their answers.
// The first byte picks the disc: even a Blu-ray, odd a DVD; two more give
// the length of the first file; the rest is the second. A Blu-ray's are the
// clip information BDMV/CLIPINF/00800.clpi and the playlist
// BDMV/PLAYLIST/00001.mpls; a DVD's the title set's information
// VIDEO_TS/VTS_01_0.IFO and its first VOB, VIDEO_TS/VTS_01_1.VOB. The
// Blu-ray's playlist and folder are read as a title too.
// Checks: no fault in our readers (the sanitizers), and one chapter label
// for each chapter put on the source.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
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
#include "graph/engine/disc/dvd_navigation.h"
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
    fs::create_directories(path_ / "VIDEO_TS");
    std::ofstream(path_ / "BDMV" / "STREAM" / "00800.m2ts") << "a clip";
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Silence silence;
  if (size < 3) return 0;
  const size_t first = std::min<size_t>(size - 3, (size_t{data[1]} << 8) | data[2]);
  const uint8_t* second = data + 3 + first;
  const size_t secondSize = size - 3 - first;
  const fs::path& root = Folder();
  quorvex::engine::DiscContext context;
  if ((data[0] & 1) == 0) {
    Write(root / "BDMV" / "CLIPINF" / "00800.clpi", data + 3, first);
    Write(root / "BDMV" / "PLAYLIST" / "00001.mpls", second, secondSize);
    context = quorvex::engine::ReadBlurayContext(quorvex::SystemMediaFiles(), silence, {root, "00800"});
    // The playlist and the folder as a title: every clip one of the
    // title's files, played forwards.
    for (const fs::path& source : {root / "BDMV" / "PLAYLIST" / "00001.mpls", root}) {
      std::optional<quorvex::engine::DiscTitle> title;
      if (!quorvex::engine::ReadDiscTitle(quorvex::SystemMediaFiles(), silence, source, &title).ok() || !title) continue;
      if (title->clips.empty() || title->sizes.size() != title->files.size()) __builtin_trap();
      for (const auto& clip : title->clips) {
        if (clip.file >= title->files.size() || clip.out < clip.in) __builtin_trap();
      }
    }
  } else {
    Write(root / "VIDEO_TS" / "VTS_01_0.IFO", data + 3, first);
    Write(root / "VIDEO_TS" / "VTS_01_1.VOB", second, secondSize);
    context = quorvex::engine::ReadDvdContext(quorvex::SystemMediaFiles(), silence,
                                              {root / "VIDEO_TS", "VTS_01_1.VOB", 1, 1});
  }
  // What was read goes onto a source as the splitter holds it.
  quorvex::engine::InputFormatHandle format(avformat_alloc_context());
  for (const int id : {0x80, 0x1011, 0x1100}) avformat_new_stream(format.get(), nullptr)->id = id;
  format->start_time = 0;
  format->duration = 10'000'000;
  const auto labels = quorvex::engine::ApplyDiscContext(context, *format);
  if (labels.size() != format->nb_chapters) __builtin_trap();
  return 0;
}
