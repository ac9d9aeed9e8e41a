#ifndef QUORVEX_GRAPH_ENGINE_OUTPUT_CHAPTER_LANGUAGES_H_
#define QUORVEX_GRAPH_ENGINE_OUTPUT_CHAPTER_LANGUAGES_H_

#include <string>
#include <vector>

#include "graph/engine/parse/matroska_chapter_reader.h"
#include "platform/media_file.h"

namespace quorvex::engine {

// libav reads no chapter language from a Matroska file and writes "und" for
// every chapter, so the languages travel beside it: read from the source,
// and put into the finished output in place of each "und" (the same three
// bytes, so nothing else in the file moves).

// The chapters of a Matroska file with their languages; none when the file
// cannot be read or holds no chapters.
std::vector<ChapterLabel> ReadChapterLabels(MediaFileSystem& files, const std::string& file);

// Gives each chapter of `output` the language of the source chapter it was
// made from: the next one, in order, with the same name. Only a language
// written as "und" is replaced, and only by another three-letter code.
// Fails when the file could not be read or patched.
Status PatchChapterLanguages(MediaFileSystem& files, const std::string& output,
                             const std::vector<ChapterLabel>& source);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_OUTPUT_CHAPTER_LANGUAGES_H_
