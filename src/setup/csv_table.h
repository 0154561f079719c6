#pragma once
// The rows of a table saved as delimited text by a spreadsheet or an analysis tool: a
// UTF-8 byte-order mark is skipped; rows end with LF, CR LF or CR alone; values are
// separated by tabs, semicolons or commas (the first of them the header row holds, in
// that order); a value in double quotes may hold separators, line ends and doubled
// quotes. Where the separator is not a comma, a comma is also read as the decimal mark
// (a semicolon-separated table from a spreadsheet set up for a European language).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trajid {

class CsvTable {
 public:
  // Throws std::invalid_argument for text saved as UTF-16.
  explicit CsvTable(std::string_view text);

  // The values of the next row, unquoted, blanks around them removed; false after the
  // last row. Throws std::invalid_argument ("row N: ...") for a quote that is not closed.
  bool next(std::vector<std::string>& values);

  // The row read last, counting from 1 (the header row).
  std::int64_t row() const { return row_; }
  char separator() const { return separator_; }

  // A value as a finite number, with the table's decimal mark; false when it is not one.
  bool number(std::string_view value, double& out) const;

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::int64_t row_ = 0;
  char separator_ = ',';
};

}  // namespace trajid
