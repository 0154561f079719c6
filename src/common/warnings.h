#pragma once
// Warnings: what a run reads as it always has, but most likely not as meant (a decimal
// comma, a layout that does not fit the file, a run that found nothing). Each goes to
// standard error as "trajid: warning: ..." when it is found and is kept for the run
// summary; no output file changes.
#include <cstdio>
#include <string>
#include <vector>

namespace trajid {

class Warnings {
 public:
  // stream: where each warning is written as it comes; null: only kept.
  explicit Warnings(std::FILE* stream = nullptr) : stream_(stream) {}
  void add(const std::string& message);
  const std::vector<std::string>& list() const { return list_; }

 private:
  std::FILE* stream_;
  std::vector<std::string> list_;
};

// Adds message to warnings when there are any to add to.
inline void warn(Warnings* warnings, const std::string& message) {
  if (warnings) warnings->add(message);
}

}  // namespace trajid
