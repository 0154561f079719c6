/*
 * Checks the free-form reader against a table of fixture cases and against single scenarios: null
 * values and repeat counts, reals of any length, end of file, rewinding files and pipes, line ends
 * split across buffer blocks, the line length limit and how tokens are quoted in messages. For
 * each fixture row, split cuts the chain of reads apart at " then ". read_kinds turns each phrase
 * into a string of kind letters, and do_read binds typed slots to those letters and prints what
 * was read. describe prints a ReadError in the fixture's wording, so the whole row can be compared
 * as one string. The other tests open text, a file or a FIFO directly and check values, error
 * fields and positions.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include "common/free_form_reader.h"
#include "common/platform.h"
#include "test_support.h"

namespace trajid {
namespace {

// std::to_chars with no format or precision writes the shortest text that reads back as the same
// float, so reals can be compared as text; 0.1f gives "0.1", not "0.100000001".
std::string shortest(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Keeps empty pieces: "a, , b" split at ", " gives "a", "", "b". A string without the separator,
// the empty string included, gives one piece.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = s.find(sep, start);
    // When no separator is left, the length npos takes the rest of the string.
    out.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
    if (pos == std::string::npos) return out;
    start = pos + sep.size();
  }
}

// "2 integers, 2 reals, 1 integer" -> I I R R I ; "1 64-bit integer" -> L
std::string read_kinds(const std::string& wanted) {
  std::string kinds;
  // Each phrase starts with a count, read by the stream below; a phrase with no leading number
  // leaves n at 0 and adds nothing.
  for (std::string part : split(wanted, ", ")) {
    std::istringstream ss(part);
    int n = 0;
    ss >> n;
    // "64-bit" is tested before "real" so that "1 64-bit integer" becomes L rather than I.
    char k = part.find("64-bit") != std::string::npos ? 'L' : part.find("real") != std::string::npos ? 'R' : 'I';
    kinds.append(static_cast<std::size_t>(n), k);
  }
  return kinds;
}

// The wording must match the third column of the fixture exactly; value_index is printed as the
// reader stores it.
std::string describe(const ReadError& e) {
  switch (e.kind) {
    case ReadError::Kind::EndOfFile: return "error: end of file";
    case ReadError::Kind::BadInteger: return "error: bad integer at value " + std::to_string(e.value_index);
    case ReadError::Kind::IntegerOverflow: return "error: integer overflow at value " + std::to_string(e.value_index);
    case ReadError::Kind::BadReal: return "error: bad real at value " + std::to_string(e.value_index);
  }
  // Reached only for a kind value outside the listed enumerators.
  return "?";
}

// One read of up to six values of the given kinds, shown as the fixture shows them.
std::string do_read(FreeFormReader& r, const std::string& kinds) {
  // Zero-filled so that a value the read leaves alone, such as a null value, prints as 0. Each
  // slot binds the element at its own position k.
  std::int32_t i[6] = {};
  std::int64_t l[6] = {};
  float f[6] = {};
  std::vector<FreeFormReader::Slot> slots;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] == 'I') slots.emplace_back(i[k]);
    if (kinds[k] == 'L') slots.emplace_back(l[k]);
    if (kinds[k] == 'R') slots.emplace_back(f[k]);
  }
  // read takes a braced list, so each count needs its own call; 1, 2, 3, 5 and 6 are covered. Any
  // other count throws runtime_error, which is not a ReadError, so it ends the test instead of
  // being recorded.
  switch (slots.size()) {
    case 1: r.read({slots[0]}); break;
    case 2: r.read({slots[0], slots[1]}); break;
    case 3: r.read({slots[0], slots[1], slots[2]}); break;
    case 5: r.read({slots[0], slots[1], slots[2], slots[3], slots[4]}); break;
    case 6: r.read({slots[0], slots[1], slots[2], slots[3], slots[4], slots[5]}); break;
    default: throw std::runtime_error("unsupported read size");
  }
  // Values are joined by single spaces, with reals in shortest form: kinds "IR" reading 3 and 0.5
  // give "3 0.5".
  std::string out;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (k) out += ' ';
    if (kinds[k] == 'I') out += std::to_string(i[k]);
    if (kinds[k] == 'L') out += std::to_string(l[k]);
    if (kinds[k] == 'R') out += shortest(f[k]);
  }
  return out;
}

// Each row holds the escaped input, the reads joined by " then ", and the expected results joined
// by " | ".
TEST(FreeFormReader, EveryFixtureCase) {
  const auto rows = test::read_tsv("free_form_input_cases.tsv");
  // Guards against a missing or cut-short fixture file passing with few rows.
  ASSERT_GT(rows.size(), 35u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 3u);
    FreeFormReader r;
    // A line end is appended so that the last input line is a complete line.
    r.open_text(test::unescape(row[0]) + "\n", "fixture");
    std::vector<std::string> got;
    for (const std::string& wanted : split(row[1], " then ")) {
      try {
        // A "chars" phrase reads that many characters, taken from its leading number by stoi. The
        // brackets keep leading and trailing spaces visible in the comparison.
        if (wanted.find("chars") != std::string::npos) {
          std::string chars = "[";
          chars += r.read_chars(std::stoi(wanted));
          chars += ']';
          got.push_back(chars);
        } else {
          got.push_back(do_read(r, read_kinds(wanted)));
        }
      } catch (const ReadError& e) {
        got.push_back(describe(e));
        // The first error ends the row; later reads are not attempted, so the expected text ends
        // with the error.
        break;
      }
    }
    std::string joined;
    for (std::size_t k = 0; k < got.size(); ++k) {
      if (k) joined += " | ";
      joined += got[k];
    }
    EXPECT_EQ(joined, test::unescape(row[2])) << "input: " << row[0] << " reads: " << row[1];
  }
}

TEST(FreeFormReader, NullValuesRepeatsAndSlash) {
  FreeFormReader r;
  r.open_text("1,,3\n2*7 9\n4 /\n", "t");
  std::int32_t a = -1, b = -1, c = -1;
  r.read({a, b, c});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -1);  // null value: unchanged
  EXPECT_EQ(c, 3);
  // The repeat count 2*7 supplies 7 twice, filling a and b; 9 fills c.
  r.read({a, b, c});
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 7);
  EXPECT_EQ(c, 9);
  // Only a is set to 4. b and c keep the 7 and 9 from the previous read.
  r.read({a, b, c});
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 7);  // the slash ends the read
}

// Short decimals and integers take a quicker conversion than the rest; every value must
// come out as the exact conversion gives it, at the bounds of the quick one too.
TEST(FreeFormReader, ShortDecimalsReadAsTheExactConversion) {
  // The tokens sit at edges of float precision (2^24 = 16777216 is the last point where every
  // integer is exact), or they are signed zeros, bare points and dots, or zeros before or after
  // the digits.
  std::vector<std::string> tokens = {"16777216", "16777217", "-16777217", "1677721.6", "1677721.7", "0.1", "-0.0",
                                     "-0", "1.", ".5", "+.5", "-.25", "2047.999", "0.0000000001", "0.00000000001",
                                     "0.3000000001", "9999999.9", "000000000000.5", "3.4028235", "1234567.89"};
  // A fixed seed gives the same 20000 tokens on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> whole(0, 99999), part(0, 999999);
  for (int k = 0; k < 20000; ++k) {
    // decimals cycles from 0 to 6. The shift by k % 17 shortens the integer part: at k = 16, 99999
    // >> 16 is 1, so every length down to one digit occurs.
    const int decimals = k % 7;
    std::string t = std::to_string(whole(rng) >> (k % 17));
    if (decimals > 0) {
      std::string frac = std::to_string(part(rng));
      // Pads the fraction to six digits so that leading zeros survive: 42 becomes "000042", and
      // with 3 decimals the token ends ".000".
      frac.insert(0, 6 - frac.size(), '0');
      t += "." + frac.substr(0, static_cast<std::size_t>(decimals));
    }
    // Every third token is negative.
    tokens.push_back(k % 3 == 0 ? "-" + t : t);
  }
  std::string text;
  for (const std::string& t : tokens) text += t + "\n";
  FreeFormReader r;
  r.open_text(text, "t");
  for (const std::string& t : tokens) {
    // -7 is a sentinel, so a read that stored nothing would not match.
    float got = -7.0f;
    r.read({got});
    float want = 0.0f;
    // std::from_chars does not accept a leading '+', so the reference conversion starts after it.
    const char* b = t.c_str() + (t[0] == '+' ? 1 : 0);
    ASSERT_EQ(std::from_chars(b, t.c_str() + t.size(), want).ec, std::errc()) << t;
    // Comparing the shortest text plus the sign bit tells -0 from 0, which == on floats would not.
    ASSERT_EQ(shortest(got), shortest(want)) << t;
    ASSERT_EQ(std::signbit(got), std::signbit(want)) << t;
  }
  // a short decimal written long is read, or only checked, as any real is
  const std::string long_zero = std::string(200, '0') + "5.5";
  for (const bool checked : {false, true}) {
    r.open_text(long_zero + "\n", "t");
    float v = 0.0f;
    // A checked slot has a kind but no target, so only the unchecked pass can check a stored
    // value.
    const FreeFormReader::Slot slot = checked ? FreeFormReader::Slot::checked(FreeFormReader::Slot::Kind::F32) : v;
    EXPECT_NO_THROW(r.read({slot}));
    if (!checked) {
      EXPECT_EQ(v, 5.5f);
    }
  }
  // integers: the quick conversion takes up to 9 digits
  r.open_text("999999999 -999999999 +12 0000000000012 -2147483648 2147483647\n", "t");
  std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  r.read({a, b, c, d, e, f});
  EXPECT_EQ(a, 999999999);
  EXPECT_EQ(b, -999999999);
  EXPECT_EQ(c, 12);
  EXPECT_EQ(d, 12);
  EXPECT_EQ(e, INT32_MIN);
  EXPECT_EQ(f, INT32_MAX);
}

// A real is read whatever its length: long decimal expansions, as other programs write
// them, are correctly rounded like short ones.
TEST(FreeFormReader, RealsOfAnyLength) {
  // Exponents are marked by E, by D, or by a bare sign. "0.1", 150 zeros and "+1" means 0.1 × 10^1
  // = 1. The 300 zeros, then 15, then D301 give 1.5e-301 × 10^301 = -1.5 with the sign.
  const struct {
    std::string token;
    float value;
  } cases[] = {
      {"1" + std::string(199, '0') + "E-199", 1.0f},
      {"-0." + std::string(300, '0') + "15D301", -1.5f},
      {"2." + std::string(124, '0') + "5", 2.0f},  // 127 characters
      {"0.1" + std::string(150, '0') + "+1", 1.0f},
      {std::string(40, '0') + "3.25", 3.25f},
  };
  for (const auto& c : cases) {
    FreeFormReader r;
    // The 7 after each token checks that the reader resumes at the next token after a long one.
    r.open_text(c.token + " 7\n", "t");
    float v = 0.0f;
    std::int32_t after = 0;
    r.read({v, after});
    EXPECT_EQ(v, c.value) << c.token.size() << " characters";
    EXPECT_EQ(after, 7);
  }
}

TEST(FreeFormReader, EndOfFileAndLineNumbers) {
  FreeFormReader r;
  r.open_text("head\n1 2\n\n3 x\n", "t");
  (void)r.read_chars(1);
  std::int32_t a, b;
  r.read({a, b});
  EXPECT_FALSE(r.at_end());
  try {
    r.read({a, b});
    FAIL() << "expected an error";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.kind, ReadError::Kind::BadInteger);
    EXPECT_EQ(e.line, 4);
    EXPECT_EQ(e.token, "x");
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos);
  }
  FreeFormReader blank;
  // After the 1, only an empty line and a line of spaces remain. at_end stays false until a read
  // has looked past them, and then the error flags blank_lines_only.
  blank.open_text("1\n\n  \n", "t");
  blank.read({a});
  EXPECT_FALSE(blank.at_end());
  try {
    blank.read({a});
    FAIL() << "expected end of file";
  } catch (const ReadError& e) {
    EXPECT_EQ(e.kind, ReadError::Kind::EndOfFile);
    EXPECT_TRUE(e.blank_lines_only);
  }
  EXPECT_TRUE(blank.at_end());
}

TEST(FreeFormReader, RewindReadsAgainFromAFile) {
  test::RunDir dir;
  std::string text = "header\n";
  // Each line reads as label, i1, x, y, i2, frame; x = i + 0.5 is exact in float for every i up to
  // 50000. The roughly 1 MB of text spans many of the reader's 64 KiB blocks.
  for (int i = 1; i <= 50000; ++i) text += std::to_string(i) + " 0 " + std::to_string(i) + ".5 1.25 0 7\n";
  test::write_file(dir.input("list.txt"), text);
  FreeFormReader r;
  ASSERT_TRUE(r.open(dir.input("list.txt"), "list"));
  for (int pass = 0; pass < 2; ++pass) {
    (void)r.read_chars(1);
    std::int32_t label, frame, i1, i2;
    float x, y;
    std::int32_t count = 0;
    while (!r.at_end()) {
      r.read({label, i1, x, y, i2, frame});
      ++count;
      ASSERT_EQ(label, count);
      ASSERT_EQ(x, static_cast<float>(count) + 0.5f);
    }
    EXPECT_EQ(count, 50000);
    r.rewind();
  }
}

TEST(WaitForEnter, ConsumesExactlyOneLine) {
  // The second input starts with an empty line, which must still count as the one line consumed.
  for (const std::string& input : {std::string("abc\nrest"), std::string("\nrest")}) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs(input.c_str(), f);
    std::rewind(f);
    wait_for_enter(f);
    EXPECT_EQ(std::fgetc(f), 'r') << input;
    std::fclose(f);
  }
}

TEST(FreeFormReader, LineEndSplitBetweenTwoReadsOfTheFile) {
  // The reader takes a file in blocks of 64 KiB and doubles its buffer for a longer line:
  // a carriage return as the last byte of a block with the line feed in the next block is
  // one line end; with another byte next it ends the line alone.
  test::RunDir dir;
  // Lines of block_end - 1 bytes put the carriage return last in the first 64 KiB block, and for
  // the longer sizes in a doubled buffer.
  for (const std::size_t block_end : {std::size_t{1} << 16, std::size_t{1} << 17, std::size_t{1} << 20}) {
    // The first tail completes a CR LF across the boundary; the second has a lone CR ending the
    // line. Both leave "next" as the second line.
    for (const std::string after : {"\nnext\r\n", "next\r"}) {
      test::write_file(dir.input("split.txt"), std::string(block_end - 1, 'a') + "\r" + after);
      FreeFormReader r;
      ASSERT_TRUE(r.open(dir.input("split.txt"), "split"));
      // Reading one character consumes the whole long line, so the next read sees "next".
      EXPECT_EQ(r.read_chars(1), "a") << block_end;
      EXPECT_EQ(r.read_chars(4), "next") << block_end;
      EXPECT_TRUE(r.at_end()) << block_end;
    }
  }
}

TEST(FreeFormReader, NoLineLongerThan64MiB) {
  test::RunDir dir;
  const std::size_t limit = FreeFormReader::kMaxLineBytes;
  ASSERT_EQ(limit, std::size_t{64} << 20);
  for (const std::size_t length : {limit, limit + 1}) {
    test::write_file(dir.input("long.txt"), "head\n" + std::string(length, '7') + "\n");
    FreeFormReader r;
    ASSERT_TRUE(r.open(dir.input("long.txt"), "long.txt"));
    (void)r.read_chars(1);
    // A line of exactly the limit is read; one byte more must raise FatalError, not ReadError.
    try {
      EXPECT_EQ(r.read_chars(2), "77");
      EXPECT_EQ(length, limit);
    } catch (const ReadError&) {
      FAIL() << "a line too long is not a read error of its values";
    } catch (const FatalError& e) {
      EXPECT_EQ(length, limit + 1);
      EXPECT_EQ(std::string(e.what()),
                "long.txt: line 2 is longer than 64 MiB without a line end; this is not a text file the run can read");
    }
  }
}

TEST(FreeFormReader, MessagesShowAtMost40CharactersOfAToken) {
  struct Case {
    std::string token, shown;
  };
  // Control bytes are shown as \xNN. Past 40 characters the token is cut, followed by "..." and
  // its full length. With 39 z's, the two-byte é would cross 40, so the cut falls before it.
  const Case cases[] = {
      {"x", "\"x\""},
      {std::string("a\0b\x1b[31m\x7f", 9), "\"a\\x00b\\x1b[31m\\x7f\""},
      {std::string(40, 'z'), "\"" + std::string(40, 'z') + "\""},
      {std::string(10'000'000, 'z'), "\"" + std::string(40, 'z') + "...\" (10000000 characters)"},
      // a UTF-8 character is not cut in two
      {std::string(39, 'z') + "\xc3\xa9z", "\"" + std::string(39, 'z') + "...\" (42 characters)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quoted_token(c.token), c.shown);
    FreeFormReader r;
    r.open_text("1 " + c.token + "\n", "t");
    std::int32_t a = 0, b = 0;
    try {
      r.read({a, b});
      FAIL() << "expected an error";
    } catch (const ReadError& e) {
      EXPECT_EQ(std::string(e.what()), "t: line 1: value 2 is not an integer: " + c.shown);
    }
  }
}

TEST(FreeFormReader, PipeIsReadAgainAfterRewind) {
  test::RunDir dir;
  const std::string fifo = dir.input("pipe");
  // The writer runs on a thread because opening a FIFO for writing blocks until the reader opens
  // it, and the text is larger than the pipe holds.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string text = "header\n";
  for (int i = 1; i <= 200000; ++i) text += std::to_string(i) + "\n";  // more than a pipe holds
  std::thread writer([&] { test::write_file(fifo, text); });
  FreeFormReader r;
  ASSERT_TRUE(r.open(fifo, "pipe"));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(r.read_chars(6), "header");
    std::int32_t v = 0, count = 0;
    // the first pass stops early: rewind takes the rest of the pipe first
    while (!r.at_end() && (pass == 1 || count < 1000)) {
      r.read({v});
      ASSERT_EQ(v, ++count);
    }
    EXPECT_EQ(count, pass == 0 ? 1000 : 200000);
    // A pipe cannot seek, so the second pass gets all 200000 values only if rewind keeps what was
    // read. join then returns because the writer has written everything.
    r.rewind();
  }
  writer.join();
}

}  // namespace
}  // namespace trajid
