/*
 * Builds the binary navigation files of a small Blu-ray folder byte by byte and writes them under
 * a root folder. Each file starts with its four-letter type and version and leaves zeroed room for
 * the start addresses of its sections. Each address is filled in with Put32 once the data before
 * that section is complete, so it points at the section's 32-bit length. Sections and entries are
 * first built in their own Bytes buffer, so their length can be written ahead of them. Clip
 * information and playlists share stream attributes through StreamAttributes, and
 * WriteBlurayNavigation and WriteBlurayTitles combine everything into a whole folder.
 */
#include "bluray_fixture.h"

#include <filesystem>
#include <fstream>

namespace quorvex::test_support {
namespace {

// Grows a byte vector, writing every multi-byte value most significant byte first; Put16 and Put32
// overwrite bytes already appended, so their offset plus width must not exceed size().
class Bytes {
 public:
  void U8(uint32_t value) { data_.push_back(static_cast<uint8_t>(value)); }
  void U16(uint32_t value) {
    U8(value >> 8);
    U8(value);
  }
  void U32(uint32_t value) {
    U16(value >> 16);
    U16(value & 0xffff);
  }
  void Text(const std::string& text) { data_.insert(data_.end(), text.begin(), text.end()); }
  void Zeros(size_t count) { data_.insert(data_.end(), count, 0); }
  size_t size() const { return data_.size(); }
  // Writes a 32-bit value over what is at `offset`.
  void Put32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) data_[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  void Put16(size_t offset, uint32_t value) {
    data_[offset] = static_cast<uint8_t>(value >> 8);
    data_[offset + 1] = static_cast<uint8_t>(value);
  }
  void Append(const Bytes& other) { data_.insert(data_.end(), other.data_.begin(), other.data_.end()); }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// Declared ahead because it is defined in the unnamed namespace reopened after the public
// functions that call it.
void WriteDiscName(const std::filesystem::path& bdmv, const std::string& name);

// The coding types taken as video; every other type gets audio or graphics attributes and is
// counted as non-video in a playlist's stream table.
bool IsVideo(uint8_t codingType) {
  return codingType == 0x01 || codingType == 0x02 || codingType == 0x1b || codingType == 0xea || codingType == 0x24;
}

// A stream's coding information as clip information and playlists share it:
// 1080p at 23.976 for video, 48 kHz stereo for audio, a language for
// audio and subtitles.
void StreamAttributes(Bytes& out, const BlurayStream& stream) {
  // Built apart so its size can lead it as one byte: a video entry is 1 + 2 + 4 = 7 bytes, and an
  // audio entry with a three-letter language is 1 + 1 + 3 + 4 = 9; a shorter language shortens the
  // entry, and the length byte follows it.
  Bytes attributes;
  attributes.U8(stream.codingType);
  if (IsVideo(stream.codingType)) {
    attributes.U8(0x61);  // 1080p, 23.976
    attributes.U8(0x30);  // 16:9
  } else if (stream.codingType == 0x90 || stream.codingType == 0x91) {
    attributes.Text(stream.language.substr(0, 3));  // graphics: the language alone
  } else {
    attributes.U8(0x31);  // stereo, 48 kHz
    attributes.Text(stream.language.substr(0, 3));
  }
  attributes.Zeros(4);
  out.U8(static_cast<uint32_t>(attributes.size()));
  out.Append(attributes);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& data) {
  // Creates missing folders first, so callers can write into a tree that does not exist yet; an
  // existing file is replaced.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::vector<uint8_t> ItemsPlaylistBytes(const std::vector<BlurayStream>& streams,
                                        const std::vector<BlurayPlayItem>& items, const std::vector<BlurayMark>& entryMarks) {
  Bytes out;
  out.Text("MPLS0200");
  // Of the three start addresses at offsets 8, 12 and 16, the first two are filled in below and
  // the third stays zero.
  out.Zeros(12);  // start addresses, filled in below
  out.Zeros(20);
  // Application information: sequential playback, no restrictions.
  out.U32(14);
  out.U8(0);
  out.U8(1);
  out.U16(0);
  out.Zeros(8);
  out.U16(0);
  // The size here is 8 + 12 + 20 + 4 + 14 = 58, the play list's start address.
  out.Put32(8, static_cast<uint32_t>(out.size()));
  Bytes list;
  list.U16(0);
  list.U16(static_cast<uint32_t>(items.size()));
  list.U16(0);  // no sub-paths
  for (const BlurayPlayItem& played : items) {
    Bytes item;
    // Names are cut to five characters and followed by M2TS, nine bytes in all; a shorter name
    // shifts every later field of the item.
    item.Text(played.clip.substr(0, 5));
    item.Text("M2TS");
    const bool multiAngle = !played.angles.empty();
    // Bit 0x10 marks an item with further angles, which then gets the angle list below.
    item.U16(multiAngle ? 0x10 | 1 : 1);  // connection condition 1
    item.U8(0);   // STC sequence 0
    item.U32(played.inTime);
    item.U32(played.outTime);
    item.Zeros(8);  // user operation mask
    item.U8(0);
    item.U8(0);  // no still
    item.U16(0);
    if (multiAngle) {
      // The angle count includes the item's own clip, so one further angle gives 2.
      item.U8(static_cast<uint32_t>(played.angles.size() + 1));
      item.U8(0);
      for (const std::string& angle : played.angles) {
        item.Text(angle.substr(0, 5));
        item.Text("M2TS");
        item.U8(0);
      }
    }
    Bytes table;
    table.U16(0);
    uint32_t video = 0;
    uint32_t audio = 0;
    // Recounted for each item; every non-video stream, graphics included, goes into the second
    // count.
    for (const BlurayStream& stream : streams) (IsVideo(stream.codingType) ? video : audio) += 1;
    table.U8(video);
    table.U8(audio);
    table.Zeros(5);  // no subtitles, menus, secondary streams
    table.Zeros(5);
    // Video entries are written before all others, in the order of the counts; within each pass
    // the streams keep the caller's order.
    for (const bool videoPass : {true, false}) {
      for (const BlurayStream& stream : streams) {
        if (IsVideo(stream.codingType) != videoPass) continue;
        // The length byte 9 covers the type byte, the PID and the six zero bytes after it.
        table.U8(9);  // entry: a stream of the clip itself
        table.U8(1);
        table.U16(stream.pid);
        table.Zeros(6);
        StreamAttributes(table, stream);
      }
    }
    item.U16(static_cast<uint32_t>(table.size()));
    item.Append(table);
    list.U16(static_cast<uint32_t>(item.size()));
    list.Append(item);
  }
  out.U32(static_cast<uint32_t>(list.size()));
  out.Append(list);
  // The marks begin right after the play list; their start address is recorded before they are
  // appended.
  out.Put32(12, static_cast<uint32_t>(out.size()));
  Bytes marks;
  marks.U16(static_cast<uint32_t>(entryMarks.size()));
  // Each mark is 14 bytes: two type bytes, play item, time, the 0xffff field and a zero 32-bit
  // value.
  for (const BlurayMark& mark : entryMarks) {
    marks.U8(0);
    marks.U8(1);  // entry mark
    marks.U16(mark.playItem);
    marks.U32(mark.time);
    marks.U16(0xffff);
    marks.U32(0);
  }
  out.U32(static_cast<uint32_t>(marks.size()));
  out.Append(marks);
  return out.data();
}

std::vector<uint8_t> PlaylistBytes(const BlurayDisc& disc, const BlurayPlaylist& playlist) {
  std::vector<BlurayPlayItem> items;
  // Every clip becomes a play item with the playlist's one IN and OUT time and no further angles,
  // and every entry mark is placed on play item 0.
  for (const std::string& clip : playlist.clips) items.push_back({clip, playlist.inTime, playlist.outTime, {}});
  std::vector<BlurayMark> marks;
  for (const uint32_t mark : playlist.entryMarks) marks.push_back({0, mark});
  return ItemsPlaylistBytes(disc.streams, items, marks);
}

std::vector<uint8_t> Index() {
  Bytes out;
  out.Text("INDX0200");
  // Offset 8 gets the index start once the 34-byte application information is appended: 8 + 4 + 4
  // + 24 + 4 + 34 = 78.
  out.U32(0);  // index start, below
  out.U32(0);  // no extension data
  out.Zeros(24);
  out.U32(34);  // application information
  out.Zeros(34);
  out.Put32(8, static_cast<uint32_t>(out.size()));
  Bytes index;
  // Each reference is 12 bytes; first playback, top menu and the single title all name movie
  // object 0.
  const auto movieObject = [&index] {
    index.U32(0x40000000);  // HDMV object
    index.U16(0);
    index.U16(0);  // movie object 0
    index.U32(0);
  };
  movieObject();  // first playback
  movieObject();  // top menu
  index.U16(1);
  movieObject();  // title 1
  out.U32(static_cast<uint32_t>(index.size()));
  out.Append(index);
  return out.data();
}

// Movie object 0 plays `playlist`, as a disc's first title starts its
// film; none at all for a negative one.
std::vector<uint8_t> MovieObjects(int playlist = -1) {
  Bytes out;
  out.Text("MOBJ0200");
  out.U32(0);
  out.Zeros(28);
  Bytes objects;
  objects.U32(0);
  if (playlist < 0) {
    objects.U16(0);
  } else {
    objects.U16(1);
    objects.U16(0);  // no resume, menu call or title search masks
    // Two commands follow, each 12 bytes: four opcode bytes and two 32-bit operands.
    objects.U16(2);
    // Sets a register first, as menus do, then plays the playlist.
    objects.U8(0x50);  // one operand, set group, an immediate source
    objects.U8(0x40);
    objects.U8(0);
    objects.U8(1);  // move
    objects.U32(0);
    objects.U32(5);
    objects.U8(0x22);  // one operand, branch group, play
    objects.U8(0x80);  // an immediate playlist number
    objects.U16(0);
    objects.U32(static_cast<uint32_t>(playlist));
    objects.U32(0);
  }
  out.U32(static_cast<uint32_t>(objects.size()));
  out.Append(objects);
  return out.data();
}

// Only '&' and '<' are replaced, which suffices for text inside an element; quotes and '>' pass
// through unchanged.
std::string Escape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&') escaped += "&amp;";
    else if (c == '<') escaped += "&lt;";
    else escaped += c;
  }
  return escaped;
}

}  // namespace

// The clip section sits at the fixed offset 40; the sequence, programme and two empty sections
// after it get their start addresses at offsets 8, 12, 16 and 20, each written just before its
// section is appended, while offset 24 stays zero.
std::vector<uint8_t> ClipInformationBytes(const std::vector<BlurayStream>& streams, uint32_t presentationStart,
                                          uint32_t presentationEnd) {
  Bytes out;
  out.Text("HDMV0200");
  out.Zeros(20);  // start addresses, filled in below
  out.Zeros(12);
  // Clip information: a main movie transport stream.
  Bytes clip;
  clip.U16(0);
  clip.U8(1);
  clip.U8(1);
  clip.U32(0);
  clip.U32(48000000 / 8);
  clip.U32(1000);
  clip.Zeros(128);
  clip.U16(0);  // no transport stream type block
  out.U32(static_cast<uint32_t>(clip.size()));
  out.Append(clip);
  // Sequence information: one ATC and one STC sequence.
  out.Put32(8, static_cast<uint32_t>(out.size()));
  Bytes sequence;
  sequence.U8(0);
  sequence.U8(1);
  sequence.U32(0);
  sequence.U8(1);
  sequence.U8(0);
  sequence.U16(0x1001);
  sequence.U32(0);
  sequence.U32(presentationStart);
  sequence.U32(presentationEnd);
  out.U32(static_cast<uint32_t>(sequence.size()));
  out.Append(sequence);
  // Programme information: the streams with their PIDs and languages.
  out.Put32(12, static_cast<uint32_t>(out.size()));
  Bytes program;
  program.U8(0);
  program.U8(1);
  program.U32(0);
  program.U16(0x0100);
  program.U8(static_cast<uint32_t>(streams.size()));
  program.U8(0);
  for (const BlurayStream& stream : streams) {
    program.U16(stream.pid);
    StreamAttributes(program, stream);
  }
  out.U32(static_cast<uint32_t>(program.size()));
  out.Append(program);
  // No entry point map and no clip marks.
  out.Put32(16, static_cast<uint32_t>(out.size()));
  // Each empty section is only a zero 32-bit length.
  out.U32(0);
  out.Put32(20, static_cast<uint32_t>(out.size()));
  out.U32(0);
  return out.data();
}

std::vector<uint8_t> ClipInformation(const BlurayDisc& disc) {
  return ClipInformationBytes(disc.streams, disc.presentationStart, disc.presentationEnd);
}

std::vector<uint8_t> PlaylistFile(const BlurayDisc& disc, const BlurayPlaylist& playlist) {
  return PlaylistBytes(disc, playlist);
}

void WriteBlurayNavigation(const std::string& root, const BlurayDisc& disc) {
  const std::filesystem::path bdmv = std::filesystem::path(root) / "BDMV";
  WriteFile(bdmv / "index.bdmv", Index());
  // MovieObjects() without a playlist writes an empty object list, unlike WriteBlurayTitles with a
  // first title playlist.
  WriteFile(bdmv / "MovieObject.bdmv", MovieObjects());
  WriteFile(bdmv / "CLIPINF" / (disc.clip + ".clpi"), ClipInformation(disc));
  for (const BlurayPlaylist& playlist : disc.playlists) {
    WriteFile(bdmv / "PLAYLIST" / (playlist.number + ".mpls"), PlaylistBytes(disc, playlist));
  }
  // Created even though nothing is written into it, so the folder tree is complete.
  std::filesystem::create_directories(bdmv / "STREAM");
  // The metadata file appears only for a non-empty name.
  WriteDiscName(bdmv, disc.name);
}

std::vector<uint8_t> TitlePlaylistFile(const BlurayTitleDisc& disc, const BlurayTitlePlaylist& playlist) {
  return ItemsPlaylistBytes(disc.streams, playlist.items, playlist.entryMarks);
}

std::vector<uint8_t> MovieObjectFile(int playlist) { return MovieObjects(playlist); }

std::vector<uint8_t> IndexFile() { return Index(); }

void WriteBlurayTitles(const std::string& root, const BlurayTitleDisc& disc) {
  const std::filesystem::path bdmv = std::filesystem::path(root) / "BDMV";
  WriteFile(bdmv / "index.bdmv", Index());
  // With the default -1 the object list is empty, as in WriteBlurayNavigation.
  WriteFile(bdmv / "MovieObject.bdmv", MovieObjects(disc.firstTitlePlaylist));
  for (const BlurayClipTimes& clip : disc.clips) {
    // Each clip gets its own presentation times, while all share the disc's one stream list.
    WriteFile(bdmv / "CLIPINF" / (clip.clip + ".clpi"),
              ClipInformationBytes(disc.streams, clip.presentationStart, clip.presentationEnd));
  }
  for (const BlurayTitlePlaylist& playlist : disc.playlists) {
    WriteFile(bdmv / "PLAYLIST" / (playlist.number + ".mpls"), TitlePlaylistFile(disc, playlist));
  }
  std::filesystem::create_directories(bdmv / "STREAM");
  WriteDiscName(bdmv, disc.name);
}

namespace {

void WriteDiscName(const std::filesystem::path& bdmv, const std::string& name) {
  if (!name.empty()) {
    // Only the name is escaped; the rest of the XML is fixed and always declares English, matching
    // the file name bdmt_eng.xml.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<disclib xmlns=\"urn:BDA:bdmv;disclib\" xmlns:di=\"urn:BDA:bdmv;discinfo\">\n"
        "  <di:discinfo>\n"
        "    <di:title><di:name>" +
        Escape(name) +
        "</di:name></di:title>\n"
        "    <di:language>eng</di:language>\n"
        "  </di:discinfo>\n"
        "</disclib>\n";
    WriteFile(bdmv / "META" / "DL" / "bdmt_eng.xml", std::vector<uint8_t>(xml.begin(), xml.end()));
  }
}

}  // namespace

}  // namespace quorvex::test_support
