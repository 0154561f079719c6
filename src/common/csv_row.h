#pragma once
// One row of a comma-separated table for other programs: the fields in order, separated
// by commas, a missing value as an empty field, reals as append_real writes them (the
// shortest decimal that reads back as the same 32-bit float).
#include <cstdint>
#include <string>

namespace trajid {

class OutFile;

class CsvRow {
 public:
  CsvRow& integer(std::int64_t v);
  CsvRow& real(float v);
  // v as a 32-bit real when has holds, else an empty field.
  CsvRow& real_if(bool has, double v);
  CsvRow& flag(bool v);  // 1 or 0
  CsvRow& empty();
  // Writes the row as a line of out and starts the next one.
  void write(OutFile& out);

 private:
  void next_field() {
    if (fields_++ > 0) text_ += ',';
  }
  std::string text_;
  std::int64_t fields_ = 0;
};

}  // namespace trajid
