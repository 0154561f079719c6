/*
 * Turns a run-time layout into Field records once and writes values through them. parse_fields
 * runs the shared layout_notation parser and rethrows its const char* fault as
 * std::invalid_argument with the position where parsing stopped. It then copies each op into a
 * Field, giving each literal its own string because the Program is local. write walks the fields
 * again and again, one output line per pass, until the values run out at a data field or the
 * layout has no data fields.
 */
#include "common/layout.h"

#include <stdexcept>

#include "common/fields.h"

namespace trajid {

namespace {

std::vector<Field> parse_fields(std::string_view notation) {
  layout_notation::Parser parser(notation);
  layout_notation::Program program;
  try {
    program = parser.parse();
  } catch (const char* what) {
    throw std::invalid_argument(std::string(what) + " at " + std::to_string(parser.position()) + " in " +
                                std::string(notation));
  }
  std::vector<Field> fields;
  for (std::size_t k = 0; k < program.count; ++k) {
    const layout_notation::Op& op = program.ops[k];
    Field f;
    f.kind = op.kind;
    f.w = op.w;
    f.d = op.d;
    // Literals are copied out of the Program's text array, which does not outlive this function.
    if (op.kind == FieldKind::Literal) f.text = std::string(program.literal(op));
    fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace

Layout::Layout(std::string_view notation) : fields_(parse_fields(notation)) {
  // has_data_ lets write stop after one pass for a layout with no data fields; otherwise, given
  // values, it would repeat forever.
  for (const Field& f : fields_) has_data_ = has_data_ || f.takes_value();
}

void Layout::write(std::string& out, std::span<const Value> values) const {
  std::size_t next = 0;
  std::size_t pending_blanks = 0;  // nX take effect only when something follows on the line
  auto flush_blanks = [&] {
    out.append(pending_blanks, ' ');
    pending_blanks = 0;
  };
  while (true) {
    for (const Field& f : fields_) {
      switch (f.kind) {
        case Field::Kind::Literal:
          flush_blanks();
          out += f.text;
          break;
        case Field::Kind::Blanks:
          // Blanks are only counted here. Each later literal, new line, data field or the end of
          // the pass writes them first.
          pending_blanks += static_cast<std::size_t>(f.w);
          break;
        case Field::Kind::NewLine:
          flush_blanks();
          out.push_back('\n');
          break;
        default: {
          // When the values run out at a data field, the line ends there and any blanks pending
          // before it are dropped.
          if (next >= values.size()) {
            out.push_back('\n');
            return;
          }
          flush_blanks();
          const Value& v = values[next++];
          if (f.kind == Field::Kind::Int) {
            // A kind mismatch is a program defect. For example, an F6.1 field given the int 3
            // throws rather than converting.
            if (v.kind != Value::Kind::Int) throw std::invalid_argument("layout: integer field given a non-integer");
            append_int_field(out, v.i, f.w);
          } else if (f.kind == Field::Kind::Real) {
            if (v.kind != Value::Kind::Real) throw std::invalid_argument("layout: real field given a non-real");
            append_real_field(out, v.f, f.w, f.d);
          } else {
            if (v.kind != Value::Kind::Text) throw std::invalid_argument("layout: text field given a non-text");
            append_text_field(out, v.s, f.w);
          }
        }
      }
    }
    flush_blanks();
    out.push_back('\n');
    // With I8,1X,F6.1 and values {1, 2.0f, 3}, the first pass writes 1 and 2.0. The second writes
    // 3, counts one blank, then finds no value at the F field and ends the line there.
    if (!has_data_ || next >= values.size()) return;
  }
}

}  // namespace trajid
