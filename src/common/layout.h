#pragma once
// Fixed-layout lines chosen while the program runs, in the notation of layout_notation.h:
//   "Point ",I8,1X,F6.1,1X,F6.1,1X,"1.0",1X,I7,1X,"1.0"
// Parsed once into fields by the parser CompiledLayout uses; writing fills a caller's
// buffer.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/layout_notation.h"

namespace trajid {

// One value handed to a layout. Reals are 32-bit: a double argument does not compile,
// so no double arithmetic slips into a report by accident.
struct Value {
  enum class Kind : std::uint8_t { Int, Real, Text };
  Kind kind;
  std::int64_t i = 0;
  float f = 0.0f;
  std::string_view s;

  Value(int v) : kind(Kind::Int), i(v) {}
  Value(long v) : kind(Kind::Int), i(v) {}
  Value(long long v) : kind(Kind::Int), i(v) {}
  Value(float v) : kind(Kind::Real), f(v) {}
  Value(double) = delete;
  Value(std::string_view v) : kind(Kind::Text), s(v) {}
  Value(const char* v) : kind(Kind::Text), s(v) {}
  Value(const std::string& v) : kind(Kind::Text), s(v) {}
};

struct Field {
  using Kind = FieldKind;
  Kind kind = Kind::Literal;
  int w = 0;
  int d = 0;
  std::string text;  // Literal
  bool takes_value() const { return trajid::takes_value(kind); }
};

class Layout {
 public:
  // Throws std::invalid_argument on a malformed layout (a defect of the program).
  explicit Layout(std::string_view notation);

  const std::vector<Field>& fields() const { return fields_; }

  // Appends the lines for these values to out, each ended by '\n'. The values fill the
  // data fields in order; with more values than fields the layout starts again on a new
  // line; when the values run out, output stops at the next data field.
  void write(std::string& out, std::span<const Value> values) const;
  void write(std::string& out, std::initializer_list<Value> values) const {
    write(out, std::span<const Value>(values.begin(), values.size()));
  }

 private:
  std::vector<Field> fields_;
  bool has_data_ = false;
};

}  // namespace trajid
