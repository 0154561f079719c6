#include "common/free_form_reader.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>

#include "common/fatal.h"
#include "common/free_form_numbers.h"
#include "common/interrupt.h"

namespace trajid {

using free_form::is_digit;
using free_form::Parse;
using free_form::parse_integer;
using free_form::parse_real;
using free_form::plainly_integer;
using free_form::plainly_real;

namespace {

// The first buffer; it grows (up to the longest line allowed) only for a line that does not
// fit, so that an open file costs little.
constexpr std::size_t kBlock = 1 << 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Reads tok into the slot, or only checks it for a checked slot; what is wrong with it
// when it cannot be read.
[[gnu::always_inline]] inline std::optional<ReadError::Kind> store(const FreeFormReader::Slot& s,
                                                                   std::string_view tok) {
  using Kind = FreeFormReader::Slot::Kind;
  if (s.p == nullptr && (s.kind == Kind::F32 ? plainly_real(tok) : plainly_integer(tok))) return std::nullopt;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  float f = 0.0f;
  Parse r = Parse::Ok;
  switch (s.kind) {
    case Kind::I32: r = parse_integer(tok, s.p ? *static_cast<std::int32_t*>(s.p) : i32); break;
    case Kind::I64: r = parse_integer(tok, s.p ? *static_cast<std::int64_t*>(s.p) : i64); break;
    case Kind::F32:
      if (parse_real(tok, s.p ? *static_cast<float*>(s.p) : f) == Parse::Ok) return std::nullopt;
      return ReadError::Kind::BadReal;
  }
  if (r == Parse::Ok) return std::nullopt;
  return r == Parse::Overflow ? ReadError::Kind::IntegerOverflow : ReadError::Kind::BadInteger;
}

// r*c repeats c r times: r (from 1, written without a sign), with c in value; 0 when tok
// is no repetition.
int repetition(std::string_view tok, std::string_view& value) {
  const std::size_t star = tok.find('*');
  if (star == std::string_view::npos || star == 0) return 0;
  int r = 0;
  if (parse_integer(tok.substr(0, star), r) != Parse::Ok || r <= 0 || tok[0] == '+' || tok[0] == '-') return 0;
  value = tok.substr(star + 1);
  return r;
}

}  // namespace

FreeFormReader::~FreeFormReader() { close(); }

bool FreeFormReader::open(const std::string& path, const std::string& display_name) {
  close();
  stream_ = std::fopen(path.c_str(), "rb");
  if (!stream_) return false;
  name_ = display_name;
  struct stat st {};
  if (fstat(fileno(stream_), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    spool_ = std::tmpfile();
    if (!spool_)
      fatal(name_ + " is a pipe, and no temporary file could be made to read it twice: " + std::strerror(errno));
  }
  buf_.resize(kBlock);
  pos_ = end_ = 0;
  eof_ = after_return_ = false;
  line_no_ = record_line_ = 0;
  rest_ = {};
  return true;
}

void FreeFormReader::open_text(std::string text, const std::string& display_name) {
  close();
  name_ = display_name;
  buf_.assign(text.begin(), text.end());
  pos_ = 0;
  end_ = buf_.size();
  eof_ = true;
  after_return_ = false;
  line_no_ = record_line_ = 0;
  rest_ = {};
}

void FreeFormReader::close() {
  if (stream_) std::fclose(stream_);
  if (spool_) std::fclose(spool_);
  stream_ = spool_ = nullptr;
}

void FreeFormReader::rewind() {
  if (stream_) {
    if (spool_) {
      // A pipe: the copy gets the rest of it, then stands in for it.
      while (fill()) pos_ = end_;
      std::fclose(stream_);
      stream_ = spool_;
      spool_ = nullptr;
    }
    if (std::fseek(stream_, 0, SEEK_SET) != 0)
      fatal(name_ + ": cannot go back to the start of the file to read it a second time (" + std::strerror(errno) +
            "); give a regular file or a pipe");
    std::clearerr(stream_);
    pos_ = end_ = 0;
    eof_ = false;
  } else {
    pos_ = 0;
  }
  after_return_ = false;
  line_no_ = record_line_ = 0;
  rest_ = {};
}

bool FreeFormReader::fill() {
  check_interrupt();  // a large input is read block by block
  if (eof_ || !stream_) return false;
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  // next_line keeps a line within kMaxLineBytes, so the buffer stops growing there; past
  // 8 MiB it goes there at once, so that an input without line ends is refused after one
  // large buffer rather than a chain of them
  if (end_ == buf_.size()) {
    std::size_t grown = buf_.size() * 2;
    if (grown > (std::size_t{8} << 20)) grown = kMaxLineBytes + 1;
    buf_.resize(grown);
  }
  const std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, stream_);
  if (got == 0) {
    if (std::ferror(stream_)) {
      check_interrupt();  // a wait on a pipe ends early when a signal comes
      fatal("cannot read " + name_ + ": read error");
    }
    eof_ = true;
    return false;
  }
  if (spool_ && std::fwrite(buf_.data() + end_, 1, got, spool_) != got)
    fatal(name_ + " is a pipe, and its copy in a temporary file could not be written: " + std::strerror(errno));
  end_ += got;
  return true;
}

// A carriage return ends a line; a line feed right after it belongs to the same line end.
void FreeFormReader::skip_line_feed_after_return() {
  if (!after_return_) return;
  if (pos_ >= end_ && !fill()) return;
  after_return_ = false;
  if (buf_[pos_] == '\n') ++pos_;
}

bool FreeFormReader::at_end() {
  skip_line_feed_after_return();
  while (pos_ >= end_) {
    if (!fill()) return true;
  }
  return false;
}

bool FreeFormReader::next_line(std::string_view& line) {
  skip_line_feed_after_return();
  std::size_t scanned = pos_;
  while (true) {
    std::size_t e = scanned;
    while (e < end_ && buf_[e] != '\n' && buf_[e] != '\r') ++e;
    if (e - pos_ > kMaxLineBytes) {
      throw FatalError(name_ + ": line " + std::to_string(line_no_ + 1) + " is longer than " +
                       std::to_string(kMaxLineBytes >> 20) +
                       " MiB without a line end; this is not a text file the run can read");
    }
    if (e < end_) {
      line = std::string_view(buf_.data() + pos_, e - pos_);
      after_return_ = buf_[e] == '\r';
      pos_ = e + 1;
      break;
    }
    const std::size_t done = end_ - pos_;
    if (!fill()) {
      if (pos_ >= end_) return false;
      line = std::string_view(buf_.data() + pos_, end_ - pos_);  // last line without a line end
      pos_ = end_;
      break;
    }
    scanned = pos_ + done;
  }
  ++line_no_;
  return true;
}

void FreeFormReader::fail(ReadError::Kind kind, int value_index, std::string_view token, bool blank_only) {
  std::string msg = name_ + ": ";
  switch (kind) {
    case ReadError::Kind::EndOfFile:
      msg += "end of file after line " + std::to_string(line_no_) + " while reading value " +
             std::to_string(value_index) + " of a line";
      break;
    case ReadError::Kind::BadInteger:
      msg += "line " + std::to_string(line_no_) + ": value " + std::to_string(value_index) +
             " is not an integer: " + quoted_token(token);
      break;
    case ReadError::Kind::IntegerOverflow:
      msg += "line " + std::to_string(line_no_) + ": value " + std::to_string(value_index) +
             " is too large: " + quoted_token(token);
      break;
    case ReadError::Kind::BadReal:
      msg += "line " + std::to_string(line_no_) + ": value " + std::to_string(value_index) +
             " is not a real number: " + quoted_token(token);
      break;
  }
  throw ReadError(kind, value_index, line_no_, std::string(token), blank_only, msg);
}

// Where a read stands in the values of its lines.
struct FreeFormReader::Cursor {
  std::string_view line;
  std::size_t i = 0;
  bool after_value = false;  // a value was read since the last comma
  bool blank_only = true;    // the read met only blanks and line ends so far
};

// Inlined into both readings of a line: it runs for every value of the centroid list.
[[gnu::always_inline]] inline void FreeFormReader::take(const Slot& slot, int idx, std::string_view tok) {
  if (const std::optional<ReadError::Kind> wrong = store(slot, tok)) fail(*wrong, idx + 1, tok, false);
}

void FreeFormReader::read(std::span<const Slot> slots) {
  std::string_view line;
  if (!next_line(line)) fail(ReadError::Kind::EndOfFile, 1, {}, true);
  record_line_ = line_no_;
  record_values_ = -1;
  rest_ = {};
  if (!read_plain(slots, line)) read_general(slots, line);
}

// The usual line holds every value, separated by blanks and tabs only, none repeated. At
// anything else the line is read again from its start by read_general, which gives the
// values taken here the same meaning (and stops at the same bad value).
bool FreeFormReader::read_plain(std::span<const Slot> slots, std::string_view line) {
  const int count = static_cast<int>(slots.size());
  std::size_t k = 0;
  int done = 0;
  bool plain = true;
  while (done < count && plain) {
    while (k < line.size() && is_blank(line[k])) ++k;
    if (k >= line.size()) break;
    const std::size_t start = k;
    for (; k < line.size() && !is_blank(line[k]); ++k) {
      const char ch = line[k];
      if (ch == ',' || ch == '/' || ch == '*') {
        plain = false;
        break;
      }
    }
    if (plain) {
      take(slots[static_cast<std::size_t>(done)], done, line.substr(start, k - start));
      ++done;
    }
  }
  if (done != count) return false;
  record_values_ = count;
  rest_ = line.substr(k);
  return true;
}

// Moves to the next value of the read, idx, across line ends; true when a comma leaves it
// null.
bool FreeFormReader::skip_to_value(Cursor& at, int idx) {
  while (true) {
    while (at.i < at.line.size() && is_blank(at.line[at.i])) ++at.i;
    if (at.i >= at.line.size()) {
      if (record_values_ < 0) record_values_ = idx;
      if (!next_line(at.line)) fail(ReadError::Kind::EndOfFile, idx + 1, {}, at.blank_only);
      at.i = 0;
      continue;
    }
    if (at.line[at.i] != ',') return false;
    ++at.i;
    at.blank_only = false;
    if (!at.after_value) return true;
    at.after_value = false;
  }
}

void FreeFormReader::read_general(std::span<const Slot> slots, std::string_view line) {
  const int count = static_cast<int>(slots.size());
  Cursor at{line};
  std::string_view repeated;
  int repeat_left = 0;
  int idx = 0;
  while (idx < count) {
    if (repeat_left > 0) {
      if (!repeated.empty()) take(slots[static_cast<std::size_t>(idx)], idx, repeated);
      ++idx;
      --repeat_left;
      continue;
    }
    if (skip_to_value(at, idx)) {
      ++idx;
      continue;
    }
    if (at.line[at.i] == '/') {  // the rest of the values keep what they held
      if (record_values_ < 0) record_values_ = idx;
      rest_ = {};
      return;
    }
    std::size_t j = at.i;
    while (j < at.line.size() && !ends_token(at.line[j])) ++j;
    const std::string_view tok = at.line.substr(at.i, j - at.i);
    at.i = j;
    at.after_value = true;
    at.blank_only = false;
    if ((repeat_left = repetition(tok, repeated)) > 0) continue;
    take(slots[static_cast<std::size_t>(idx)], idx, tok);
    ++idx;
  }
  if (record_values_ < 0) record_values_ = count;
  rest_ = repeat_left > 0 ? std::string_view{} : at.line.substr(at.i);
}

int FreeFormReader::count_numbers(std::string_view rest) {
  int n = 0;
  std::size_t i = 0;
  while (true) {
    while (i < rest.size() && is_blank(rest[i])) ++i;
    if (i < rest.size() && rest[i] == ',') ++i;  // one separator between values
    while (i < rest.size() && is_blank(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !ends_token(rest[j])) ++j;
    const std::string_view tok = rest.substr(i, j - i);
    float ignored = 0.0f;
    // digits first: a remark that starts with a word such as "inf" is no number
    const std::size_t first = tok.find_first_not_of("+-.");
    if (first == std::string_view::npos || !is_digit(tok[first]) || parse_real(tok, ignored) != Parse::Ok) return n;
    ++n;
    i = j;
  }
}

std::string FreeFormReader::read_chars(int n) {
  rest_ = {};
  std::string_view line;
  if (!next_line(line)) fail(ReadError::Kind::EndOfFile, 1, {}, true);
  record_line_ = line_no_;
  std::string out(line.substr(0, static_cast<std::size_t>(n)));
  out.resize(static_cast<std::size_t>(n), ' ');
  return out;
}

}  // namespace trajid
