#include "common/free_form_reader.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <sys/stat.h>

#include "common/fatal.h"
#include "common/interrupt.h"

namespace trajid {

namespace {

// The first buffer; it grows (up to the longest line allowed) only for a line that does not
// fit, so that an open file costs little.
constexpr std::size_t kBlock = 1 << 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Parse { Ok, Bad, Overflow };

template <class Int>
Parse parse_int(std::string_view tok, Int& out) {
  if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
  if (tok.empty() || (tok[0] == '-' && tok.size() == 1)) return Parse::Bad;
  {
    // the usual case: up to 9 digits, which fit any integer read
    const bool negative = tok[0] == '-';
    const std::string_view digits = tok.substr(negative ? 1 : 0);
    if (digits.size() <= 9) {
      Int v = 0;
      bool plain = true;
      for (char c : digits) {
        if (!is_digit(c)) {
          plain = false;
          break;
        }
        v = static_cast<Int>(v * 10 + (c - '0'));
      }
      if (plain) {
        out = negative ? static_cast<Int>(-v) : v;
        return Parse::Ok;
      }
    }
  }
  Int v{};
  auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    for (char c : tok.substr(tok[0] == '-' ? 1 : 0))
      if (!is_digit(c)) return Parse::Bad;
    return Parse::Overflow;
  }
  if (r.ec != std::errc() || r.ptr != tok.data() + tok.size()) return Parse::Bad;
  out = v;
  return Parse::Ok;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Reals: [sign] digits [. [digits]] | [sign] . digits, then an optional exponent written
// with E, D or Q, or as a bare sign and digits; also Inf, Infinity and NaN.
// [sign] digits [. [digits]] | [sign] . digits with at most 2^24 as the digits' integer
// and at most 10 decimals: that integer and the power of ten are exact 32-bit reals, so
// one division rounds the quotient as the exact conversion does. False: not of this form.
bool parse_short_decimal(std::string_view tok, float& out) {
  constexpr float kPow10f[] = {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f,
                               10000000.0f, 100000000.0f, 1000000000.0f, 10000000000.0f};
  std::size_t i = 0;
  const bool negative = !tok.empty() && tok[0] == '-';
  if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) ++i;
  std::uint32_t m = 0;
  std::size_t digits = 0, decimals = 0;
  bool point = false;
  for (; i < tok.size(); ++i) {
    const char c = tok[i];
    if (is_digit(c)) {
      if (m > (1u << 24) / 10) return false;
      m = m * 10 + static_cast<std::uint32_t>(c - '0');
      ++digits;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0 || m > (1u << 24) || decimals > 10) return false;
  const float v = static_cast<float>(m) / kPow10f[decimals];
  out = negative ? -v : v;
  return true;
}

Parse parse_real(std::string_view tok, float& out) {
  if (parse_short_decimal(tok, out)) return Parse::Ok;
  // The token is copied in the form from_chars reads, which is at most one character
  // longer (a bare exponent sign gains its 'e'); long tokens get a buffer of their own.
  char small[128];
  std::string large;
  char* buf = small;
  if (tok.size() + 2 > sizeof small) {
    large.resize(tok.size() + 2);
    buf = large.data();
  }
  std::size_t n = 0;
  std::size_t i = 0;
  bool negative = false;
  if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) negative = tok[i++] == '-';
  std::string_view body = tok.substr(i);
  if (iequals(body, "inf") || iequals(body, "infinity")) {
    out = negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    return Parse::Ok;
  }
  if (iequals(body, "nan")) {
    out = std::numeric_limits<float>::quiet_NaN();
    return Parse::Ok;
  }
  if (negative) buf[n++] = '-';
  std::size_t digits = 0;
  while (i < tok.size() && is_digit(tok[i])) buf[n++] = tok[i++], ++digits;
  if (i < tok.size() && tok[i] == '.') {
    buf[n++] = tok[i++];
    while (i < tok.size() && is_digit(tok[i])) buf[n++] = tok[i++], ++digits;
  }
  if (digits == 0) return Parse::Bad;
  if (i < tok.size()) {
    char c = tok[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
      ++i;
    } else if (c != '+' && c != '-') {
      return Parse::Bad;
    }
    buf[n++] = 'e';
    if (i < tok.size() && (tok[i] == '+' || tok[i] == '-')) buf[n++] = tok[i++];
    std::size_t exp_digits = 0;
    while (i < tok.size() && is_digit(tok[i])) buf[n++] = tok[i++], ++exp_digits;
    if (exp_digits == 0 || i != tok.size()) return Parse::Bad;
  }
  float v = 0.0f;
  auto r = std::from_chars(buf, buf + n, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    double d = 0.0;
    std::from_chars(buf, buf + n, d, std::chars_format::general);
    if (d != 0.0 && std::abs(d) < 1.0) {  // below the smallest 32-bit real: zero
      out = negative ? -0.0f : 0.0f;
      return Parse::Ok;
    }
    return Parse::Overflow;
  }
  if (r.ec != std::errc() || r.ptr != buf + n) return Parse::Bad;
  out = v;
  return Parse::Ok;
}

// Tokens every read of their type accepts, recognised without converting them: up to 9
// digits after an optional sign for an integer; digits with an optional decimal point
// and at most 38 digits before it for a real, which is finite as a 32-bit real (one too
// small to be represented reads as zero).
bool plainly_integer(std::string_view tok) {
  if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) tok.remove_prefix(1);
  if (tok.empty() || tok.size() > 9) return false;
  for (char c : tok)
    if (!is_digit(c)) return false;
  return true;
}

bool plainly_real(std::string_view tok) {
  if (!tok.empty() && (tok[0] == '+' || tok[0] == '-')) tok.remove_prefix(1);
  std::size_t whole = 0, digits = 0;
  bool point = false;
  for (char c : tok) {
    if (is_digit(c)) {
      ++digits;
      if (!point) ++whole;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits > 0 && whole <= 38;
}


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
    case Kind::I32: r = parse_int(tok, s.p ? *static_cast<std::int32_t*>(s.p) : i32); break;
    case Kind::I64: r = parse_int(tok, s.p ? *static_cast<std::int64_t*>(s.p) : i64); break;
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
  if (parse_int(tok.substr(0, star), r) != Parse::Ok || r <= 0 || tok[0] == '+' || tok[0] == '-') return 0;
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
