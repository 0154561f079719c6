#pragma once
// The one way a run ends early: a message naming the file or the cause.
// The run driver catches it, closes every file with what was written so far,
// prints the message on standard error and exits with status 1.
#include <stdexcept>
#include <string>
#include <string_view>

namespace trajid {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] void fatal(const std::string& message);

// Text taken from an input, as a message shows it: in double quotes, at most 40
// characters, control bytes written as \xNN; a longer text is cut, with "..." and its
// length after it.
std::string quoted_token(std::string_view text);

// A table index outside its capacity is a defect of the program, never of the data;
// it still ends the run through the same path so that no output is lost.
[[noreturn]] void index_out_of_range(const char* table, long long index, long long lo, long long hi);

}  // namespace trajid
