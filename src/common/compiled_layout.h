#pragma once
// Fixed layouts compiled with the program, in the notation of layout_notation.h:
//   static constexpr CompiledLayout<R"("Point ",I8,1X,F6.1,1X,F6.1)"> point_line;
//   out.line(point_line, j, x, y);
// The text is parsed and checked while the program is built (a malformed layout does not
// compile) into a fixed sequence of field writers; the values' types are checked against
// the fields at compile time (integers for Iw, float for Fw.d, text for Aw), and a line is
// written straight into the caller's buffer: its length is known before it is written.
//
// Writing follows Layout::write for as many values as the layout has data fields or
// fewer: with fewer values, output stops at the first data field without a value (the
// blanks before it are left out) and the line is ended; blanks (nX) count only when
// something follows them on the line or the layout ends.
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "common/fields.h"
#include "common/layout_notation.h"

namespace trajid {

namespace layout_detail {

// A layout text as a template argument.
template <std::size_t N>
struct LayoutText {
  char s[N]{};
  consteval LayoutText(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) s[i] = text[i];
  }
  constexpr std::string_view view() const { return {s, N - 1}; }
};

using layout_notation::Op;
using layout_notation::Program;

template <class T>
concept IntegerValue = std::same_as<T, int> || std::same_as<T, long> || std::same_as<T, long long>;
template <class T>
concept TextValue = std::convertible_to<const T&, std::string_view> && !IntegerValue<T> && !std::floating_point<T>;

}  // namespace layout_detail

template <layout_detail::LayoutText T>
class CompiledLayout {
  static constexpr layout_detail::Program kProgram = layout_notation::Parser(T.view()).parse();
  static constexpr std::size_t kOps = kProgram.count;

  // Characters of fields from..(the end or the first data field beyond `values`),
  // with the closing line feed. Blanks before a stop are not written.
  static constexpr std::size_t length(std::size_t values) {
    std::size_t n = 0, pending = 0, used = 0;
    for (std::size_t k = 0; k < kOps; ++k) {
      const layout_detail::Op& op = kProgram.ops[k];
      switch (op.kind) {
        case FieldKind::Blanks: pending += static_cast<std::size_t>(op.w); continue;
        case FieldKind::Literal: n += pending + op.length; break;
        case FieldKind::NewLine: n += pending + 1; break;
        default:
          if (used == values) return n + 1;
          ++used;
          n += pending + static_cast<std::size_t>(op.w);
      }
      pending = 0;
    }
    return n + pending + 1;
  }

  // Field K with J values used so far; the blanks before it are written by the field
  // that follows them.
  template <std::size_t K, std::size_t J, std::size_t Pending, class Tuple>
  static char* put(char* p, const Tuple& values) {
    constexpr std::size_t kValues = std::tuple_size_v<Tuple>;
    if constexpr (K == kOps) {
      p = blanks<Pending>(p);
      *p++ = '\n';
      return p;
    } else {
      constexpr layout_detail::Op op = kProgram.ops[K];
      if constexpr (op.kind == FieldKind::Blanks) {
        return put<K + 1, J, Pending + static_cast<std::size_t>(op.w)>(p, values);
      } else if constexpr (op.kind == FieldKind::Literal) {
        p = blanks<Pending>(p);
        std::memcpy(p, kProgram.text.data() + op.text, op.length);
        return put<K + 1, J, 0>(p + op.length, values);
      } else if constexpr (op.kind == FieldKind::NewLine) {
        p = blanks<Pending>(p);
        *p++ = '\n';
        return put<K + 1, J, 0>(p, values);
      } else if constexpr (J == kValues) {
        *p++ = '\n';  // values ran out: the line ends here
        return p;
      } else {
        p = blanks<Pending>(p);
        using V = std::remove_cvref_t<std::tuple_element_t<J, Tuple>>;
        const V& v = std::get<J>(values);
        if constexpr (op.kind == FieldKind::Int) {
          static_assert(layout_detail::IntegerValue<V>, "layout: integer field given a non-integer");
          p = put_int_field<op.w>(p, static_cast<std::int64_t>(v));
        } else if constexpr (op.kind == FieldKind::Real) {
          static_assert(std::same_as<V, float>, "layout: real field given a non-real (reals are float)");
          p = put_real_field<op.w, op.d>(p, v);
        } else {
          static_assert(layout_detail::TextValue<V>, "layout: text field given a non-text");
          p = put_text_field(p, std::string_view(v), op.w);
        }
        return put<K + 1, J + 1, 0>(p, values);
      }
    }
  }

  template <std::size_t N>
  static char* blanks(char* p) {
    if constexpr (N > 0) std::memset(p, ' ', N);
    return p + N;
  }

 public:
  static constexpr std::size_t kDataFields = kProgram.data_fields;

  // Characters of the line for this many values, line feed included.
  template <std::size_t Values>
  static constexpr std::size_t kLength = length(Values);

  // The line for these values, appended to out.
  template <class... V>
  static void write(std::string& out, const V&... values) {
    constexpr std::size_t n = kLength<sizeof...(V)>;
    const std::size_t old = out.size();
    out.resize(old + n);
    put_line(out.data() + old, values...);
  }
  // The line written at p, which has room for kLength<sizeof...(V)> characters; returns
  // its end.
  template <class... V>
  static char* put_line(char* p, const V&... values) {
    static_assert(sizeof...(V) <= kDataFields, "layout: more values than data fields");
    return put<0, 0, 0>(p, std::forward_as_tuple(values...));
  }
};

}  // namespace trajid
