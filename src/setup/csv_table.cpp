/*
 * Reads delimited text row by row from a string_view, so the caller's text must outlive the
 * CsvTable. The constructor skips a UTF-8 byte-order mark, refuses UTF-16 ones and picks the
 * separator from the first row. next walks pos_ one character at a time with a small quoting
 * state. number parses a value with the decimal mark that suits the separator.
 */
#include "setup/csv_table.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace trajid {

namespace {

bool line_end(char c) { return c == '\n' || c == '\r'; }

// Only spaces and tabs are trimmed; a value of blanks alone becomes empty.
std::string trimmed(std::string s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The separator of the first row: a tab, a semicolon or a comma outside quotes, in that order.
char separator_of(std::string_view text) {
  // A doubled quote toggles twice, so it leaves the quoting state as it was.
  bool quoted = false, tab = false, semicolon = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    // Only the first row is scanned; a line end inside quotes does not end it.
    if (line_end(c)) break;
    tab = tab || c == '\t';
    semicolon = semicolon || c == ';';
  }
  // For example, a first row of "a;b,c" gives ';', and a tab anywhere outside quotes wins over
  // both.
  return tab ? '\t' : semicolon ? ';' : ',';
}

}  // namespace

CsvTable::CsvTable(std::string_view text) : text_(text) {
  if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
  if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF"))
    throw std::invalid_argument("the table is saved as UTF-16 text; save it as CSV (UTF-8 or plain)");
  separator_ = separator_of(text_);
}

bool CsvTable::next(std::vector<std::string>& values) {
  values.clear();
  if (pos_ >= text_.size()) return false;
  // row_ counts every row that is read, blank ones included; a quoted value spanning lines still
  // counts as one row.
  ++row_;
  std::string value;
  bool quoted = false, was_quoted = false;
  while (pos_ < text_.size()) {
    const char c = text_[pos_++];
    if (quoted) {
      if (c != '"') {
        value += c;
      } else if (pos_ < text_.size() && text_[pos_] == '"') {
        value += '"';  // a doubled quote inside quotes
        ++pos_;
      } else {
        quoted = false;
      }
      continue;
    }
    // A quote opens a quoted value only before anything but blanks, and only once per value. So
    // "x,y" reads as x,y, while ab"c keeps its quote.
    if (c == '"' && !was_quoted && trimmed(value).empty()) {
      value.clear();  // a quoted value; a quote inside an unquoted value is kept
      quoted = was_quoted = true;
    } else if (c == separator_) {
      // Quoted values keep their inner blanks; unquoted ones are trimmed.
      values.push_back(was_quoted ? value : trimmed(value));
      value.clear();
      was_quoted = false;
    } else if (line_end(c)) {
      // CR LF is consumed as one line end; a lone CR or LF also ends the row.
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
      break;
    } else if (!was_quoted || (c != ' ' && c != '\t')) {
      value += c;  // blanks after a closing quote are dropped
    }
  }
  // Reaching the end of the text inside quotes is refused.
  if (quoted) throw std::invalid_argument("row " + std::to_string(row_) + ": a quoted value is not closed");
  // The last value is always pushed, so an empty line yields one empty value, which callers take
  // as a blank row.
  values.push_back(was_quoted ? value : trimmed(value));
  return true;
}

bool CsvTable::number(std::string_view value, double& out) const {
  std::string s = trimmed(std::string(value));
  // With a tab or semicolon separator, "1,5" reads as 1.5. With commas as the separator, a value
  // holding a comma fails the full-length test below.
  if (separator_ != ',')
    for (char& c : s)
      if (c == ',') c = '.';
  std::string_view v(s);
  // std::from_chars accepts no leading '+', so it is dropped here; a lone "+" then is empty and is
  // refused.
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty()) return false;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // The whole value must be consumed, and "inf" or "nan" texts are refused by the finiteness test.
  return ec == std::errc() && end == v.data() + v.size() && std::isfinite(out);
}

}  // namespace trajid
