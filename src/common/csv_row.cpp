/*
 * Builds one CSV row field by field in a text buffer, with next_field called before each value.
 * write sends the row to the file and resets the buffer and the field count for the next row.
 */
#include "common/csv_row.h"

#include "common/out_file.h"
#include "common/table_text.h"

namespace trajid {

CsvRow& CsvRow::integer(std::int64_t v) {
  next_field();
  append_integer(text_, v);
  return *this;
}

CsvRow& CsvRow::real(float v) {
  next_field();
  append_real(text_, v);
  return *this;
}

CsvRow& CsvRow::real_if(bool has, double v) {
  next_field();
  // When has is false, next_field is still called, so the empty field keeps the later columns in
  // place.
  if (has) append_real(text_, static_cast<float>(v));
  return *this;
}

CsvRow& CsvRow::flag(bool v) {
  next_field();
  text_ += v ? '1' : '0';
  return *this;
}

CsvRow& CsvRow::empty() {
  next_field();
  return *this;
}

void CsvRow::write(OutFile& out) {
  out.text(text_);
  text_.clear();
  fields_ = 0;
}

}  // namespace trajid
