#pragma once
// Free-form input: values separated by blanks, tabs or commas. Every read starts on a
// fresh line; a line with too few values continues on the next; what follows the last
// value a read needs is ignored. A carriage return before the line end is white space.
// Also understood: two commas in a row leave a value unchanged (a null value), r*c
// repeats c r times, and a slash ends the read leaving the remaining values unchanged.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/fatal.h"

namespace trajid {

class ReadError : public FatalError {
 public:
  enum class Kind { EndOfFile, BadInteger, IntegerOverflow, BadReal };
  ReadError(Kind kind, int value_index, long line, std::string token, bool blank_lines_only,
            const std::string& message)
      : FatalError(message),
        kind(kind),
        value_index(value_index),
        line(line),
        token(std::move(token)),
        blank_lines_only(blank_lines_only) {}
  Kind kind;
  int value_index;        // 1-based position of the value within the read
  long line;              // line of the file where the read failed
  std::string token;      // the text that could not be read
  bool blank_lines_only;  // end of file: the read met only blank lines before it
};

class FreeFormReader {
 public:
  // Where one value of a read goes.
  struct Slot {
    enum class Kind : std::uint8_t { I32, I64, F32 };
    Kind kind;
    void* p;
    Slot(std::int32_t& v) : kind(Kind::I32), p(&v) {}
    Slot(std::int64_t& v) : kind(Kind::I64), p(&v) {}
    Slot(float& v) : kind(Kind::F32), p(&v) {}
  };

  FreeFormReader() = default;
  FreeFormReader(const FreeFormReader&) = delete;
  FreeFormReader& operator=(const FreeFormReader&) = delete;
  ~FreeFormReader();

  bool open(const std::string& path, const std::string& display_name);
  void open_text(std::string text, const std::string& display_name);
  void close();

  // Reads one value per slot, starting on the next line.
  void read(std::initializer_list<Slot> slots);
  // The first n characters of the next line, padded with blanks.
  std::string read_chars(int n);
  // True when nothing is left to read, not even an empty line.
  bool at_end();
  void rewind();
  // Line number (from 1) of the line the last read started on.
  long record_line() const { return record_line_; }
  const std::string& name() const { return name_; }

 private:
  bool next_line(std::string_view& line);
  bool fill();
  [[noreturn]] void fail(ReadError::Kind kind, int value_index, std::string_view token, bool blank_only);

  std::FILE* stream_ = nullptr;
  bool eof_ = false;
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
  long line_no_ = 0;
  long record_line_ = 0;
  std::string name_;
};

}  // namespace trajid
