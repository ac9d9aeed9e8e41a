#include "timecodes/shown_names.h"

#include <algorithm>

namespace quorvex {

ShownNames::ShownNames(std::vector<std::pair<std::string, std::string>> names) {
  for (auto& name : names) {
    if (!name.first.empty()) names_.push_back(std::move(name));
  }
  // A name that begins another is tried after it.
  std::stable_sort(names_.begin(), names_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

std::string ShownNames::Rewrite(std::string_view piece) {
  pending_.append(piece);
  return Take(false);
}

std::string ShownNames::Finish() { return Take(true); }

std::string ShownNames::Take(bool ended) {
  std::string shown;
  const std::string_view text = pending_;
  size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    bool replaced = false;
    bool undecided = false;
    for (const auto& [name, replacement] : names_) {
      if (rest.substr(0, name.size()) == name) {
        // A longer name that the next piece may still complete comes first.
        if (undecided) break;
        shown += replacement;
        at += name.size();
        replaced = true;
        break;
      }
      // The text ends inside what may yet be this name.
      if (!ended && rest.size() < name.size() && std::string_view(name).substr(0, rest.size()) == rest) {
        undecided = true;
      }
    }
    if (replaced) continue;
    if (undecided) break;
    shown += text[at++];
  }
  pending_.erase(0, at);
  return shown;
}

}  // namespace quorvex
