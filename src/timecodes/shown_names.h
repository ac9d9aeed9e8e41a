#ifndef QUORVEX_TIMECODES_SHOWN_NAMES_H_
#define QUORVEX_TIMECODES_SHOWN_NAMES_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex {

// Rewrites a stream of bytes that comes in pieces so that each of some
// names reads as another: mkvmerge's lines then name the files the user
// gave, not the ones the run made for itself. The end of a piece that may
// begin a name is held back until the next piece shows whether it does.
class ShownNames {
 public:
  // Pairs of a name and what it is shown as; empty names are passed over.
  explicit ShownNames(std::vector<std::pair<std::string, std::string>> names);

  // The bytes of everything given so far that can be shown now.
  std::string Rewrite(std::string_view piece);
  // What was held back, once the stream has ended.
  std::string Finish();

 private:
  // What can be shown of what was given; at the stream's end, everything.
  std::string Take(bool ended);

  std::vector<std::pair<std::string, std::string>> names_;  // longest first
  std::string pending_;
};

}  // namespace quorvex

#endif  // QUORVEX_TIMECODES_SHOWN_NAMES_H_
