#pragma once
// Free-form input: values separated by blanks, tabs or commas. Every read starts on a
// fresh line; a line with too few values continues on the next; what follows the last
// value a read needs is ignored. A line ends with a line feed, a carriage return, or a
// carriage return and line feed; a line longer than kMaxLineBytes ends the run.
// Also understood: two commas in a row leave a value unchanged (a null value), r*c
// repeats c r times, and a slash ends the read leaving the remaining values unchanged.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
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
  // Where one value of a read goes. A checked slot takes no value: the token is only
  // checked to be one the slot's type reads (the same errors as a read into it).
  struct Slot {
    enum class Kind : std::uint8_t { I32, I64, F32 };
    Kind kind;
    void* p;
    Slot(std::int32_t& v) : kind(Kind::I32), p(&v) {}
    Slot(std::int64_t& v) : kind(Kind::I64), p(&v) {}
    Slot(float& v) : kind(Kind::F32), p(&v) {}
    static Slot checked(Kind kind) { return Slot(kind); }

   private:
    explicit Slot(Kind k) : kind(k), p(nullptr) {}
  };

  FreeFormReader() = default;
  FreeFormReader(const FreeFormReader&) = delete;
  FreeFormReader& operator=(const FreeFormReader&) = delete;
  ~FreeFormReader();

  // No line holds more than this (64 MiB); a longer one ends the run, so that an input
  // without line ends (a device, a binary file) cannot take all memory.
  static constexpr std::size_t kMaxLineBytes = std::size_t{64} << 20;

  // display_name names the file in messages. A pipe is copied to a temporary file as it is
  // read, so that rewind() can read it again.
  bool open(const std::string& path, const std::string& display_name);
  void open_text(std::string text, const std::string& display_name);
  void close();

  // Reads one value per slot, starting on the next line.
  void read(std::span<const Slot> slots);
  void read(std::initializer_list<Slot> slots) { read(std::span<const Slot>(slots.begin(), slots.size())); }
  // The first n characters of the next line, padded with blanks.
  std::string read_chars(int n);
  // True when nothing is left to read, not even an empty line.
  bool at_end();
  // Starts again at the first line; ends the run when the file cannot be read again.
  void rewind();
  // Line number (from 1) of the line the last read started on.
  long record_line() const { return record_line_; }
  // Line number of the last line the last read took values from, and how many values it
  // found on the line it started on (all of them when both lines are the same).
  long last_line() const { return line_no_; }
  int values_on_record_line() const { return record_values_; }
  // How many numbers follow the values the last read took, on the last line it took
  // values from (tokens that read as reals, up to the first that does not). A value
  // written with a decimal comma leaves one: 0,001 reads as 0, and 001 follows it.
  int numbers_after_values() const { return rest_.empty() ? 0 : count_numbers(rest_); }
  // What the last read left of the last line it took values from (valid until the next
  // read): a remark, or what numbers_after_values counts.
  std::string_view rest_of_line() const { return rest_; }
  const std::string& name() const { return name_; }

 private:
  struct Cursor;
  bool read_plain(std::span<const Slot> slots, std::string_view line);
  void read_general(std::span<const Slot> slots, std::string_view line);
  bool skip_to_value(Cursor& at, int idx);
  void take(const Slot& slot, int idx, std::string_view tok);
  bool next_line(std::string_view& line);
  bool fill();
  void skip_line_feed_after_return();
  static int count_numbers(std::string_view rest);
  [[noreturn]] void fail(ReadError::Kind kind, int value_index, std::string_view token, bool blank_only);

  std::FILE* stream_ = nullptr;
  std::FILE* spool_ = nullptr;  // copy of what was read from a pipe
  bool eof_ = false;
  bool after_return_ = false;  // the last line ended with a carriage return
  std::vector<char> buf_;
  std::size_t pos_ = 0, end_ = 0;
  long line_no_ = 0;
  long record_line_ = 0;
  int record_values_ = 0;
  std::string_view rest_;  // into buf_
  std::string name_;
};

}  // namespace trajid
