/*
 * Turns the command line into RunOptions and derives the default destination name. Each argument
 * is either a name or an option. The first name fills the source and each later name overwrites
 * the destination. An option is looked up, ignoring case, in a fixed table whose entries each set
 * one field.
 */
#include "cli/run_options.h"

#include <array>

#include "text/file_names.h"
#include "text/fold.h"

namespace quorvex {
namespace {

using OptionEffect = void (*)(RunOptions&);

struct Option {
  std::string_view keyword;
  OptionEffect apply;
};

// Later options overwrite earlier ones: "-24p -30p" leaves "29.970"; "no24p" sets only its flag
// and leaves fps as it is.
constexpr std::array<Option, 7> kOptions{{
    {"videoOnly", [](RunOptions& o) { o.videoOnly = true; }},
    {"audioOnly", [](RunOptions& o) { o.audioOnly = true; }},
    {"24p", [](RunOptions& o) { o.fps = "23.976"; }},
    {"25p", [](RunOptions& o) { o.fps = "25.000"; }},
    {"30p", [](RunOptions& o) { o.fps = "29.970"; }},
    {"no24p", [](RunOptions& o) { o.no24p = true; }},
    {"demux", [](RunOptions& o) { o.demux = true; }},
}};

}  // namespace

void ParseArguments(const std::vector<std::string>& arguments, RunOptions& options, Console& console,
                    std::string_view optionPrefixes) {
  for (const std::string& argument : arguments) {
    if (argument.empty()) continue;
    // Only the first character decides; the prefixes come from the caller, e.g. "-" or "-/".
    if (optionPrefixes.find(argument[0]) == std::string_view::npos) {
      // Tested before cleaning: a name that cleans to nothing still holds the source's place.
      (options.sourceFile.empty() ? options.sourceFile : options.destFile) = argument;
      continue;
    }
    // Everything after the one prefix character must match a keyword whole: "-" alone gives an
    // empty keyword and "-25p=1" gives "25p=1", both reported as unknown.
    const std::string_view keyword = std::string_view(argument).substr(1);
    bool known = false;
    for (const Option& option : kOptions) {
      if (SameTextFold(keyword, option.keyword)) {
        option.apply(options);
        known = true;
        break;
      }
    }
    if (!known) console.WriteLine("Unknown parameter \"" + std::string(keyword) + "\".");
  }
}

std::string DefaultDestination(const std::string& sourceFile) {
  // A disc's folder given as "disc/" gets "disc.mkv" beside it.
  const std::string named = WithoutTrailingDirectoryDelimiters(sourceFile);
  const bool matroska = SameTextFold(ExtensionOf(named), ".mkv");
  // A Matroska source gets ".new.mkv", e.g. "movie.MKV" becomes "movie.new.mkv", so the default
  // never names the source itself.
  return ReplaceExtension(named, matroska ? ".new.mkv" : ".mkv");
}

}  // namespace quorvex
