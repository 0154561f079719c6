#pragma once
// Fixed layouts compiled with the program. The notation is the one of Layout:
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
#include "common/layout.h"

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

struct Op {
  Field::Kind kind = Field::Kind::Literal;
  int w = 0;
  int d = 0;
  std::size_t text = 0;  // Literal: its characters in Program::text
  std::size_t length = 0;
};

// The parsed layout: its fields in order and the characters of its literal texts.
struct Program {
  static constexpr std::size_t kMaxOps = 96;
  static constexpr std::size_t kMaxText = 1024;
  std::array<Op, kMaxOps> ops{};
  std::size_t count = 0;
  std::array<char, kMaxText> text{};
  std::size_t text_length = 0;
  std::size_t data_fields = 0;

  constexpr void add(const Op& op) {
    if (count == kMaxOps) throw "layout: too many fields";
    ops[count++] = op;
    if (op.kind == Field::Kind::Int || op.kind == Field::Kind::Real || op.kind == Field::Kind::Text) ++data_fields;
  }
};

// The parser of the notation, run by the compiler. A malformed layout throws, which
// stops the compilation at the layout.
class Parser {
 public:
  constexpr explicit Parser(std::string_view s) : s_(s) {}

  constexpr Program parse() {
    Program p;
    parse_list(p);
    skip_blanks();
    if (pos_ != s_.size()) throw "layout: unexpected text";
    return p;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  static constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
  constexpr void skip_blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  constexpr int number() {
    if (pos_ >= s_.size() || !digit(s_[pos_])) throw "layout: number expected";
    int v = 0;
    while (pos_ < s_.size() && digit(s_[pos_])) {
      v = v * 10 + (s_[pos_] - '0');
      if (v > 100000) throw "layout: number too large";
      ++pos_;
    }
    return v;
  }

  constexpr void parse_list(Program& p) {
    bool need_item = true;
    bool any = false;
    while (true) {
      skip_blanks();
      if (pos_ >= s_.size() || s_[pos_] == ')') {
        if (need_item && any) throw "layout: item expected";
        return;
      }
      if (s_[pos_] == ',') {
        if (need_item) throw "layout: item expected";
        ++pos_;
        need_item = true;
        continue;
      }
      any = true;
      if (s_[pos_] == '/') {
        ++pos_;
        p.add({Field::Kind::NewLine});
        need_item = false;
        continue;
      }
      if (!need_item) throw "layout: comma expected";
      parse_item(p);
      need_item = false;
    }
  }

  constexpr void parse_item(Program& p) {
    char c = s_[pos_];
    if (c == '"') {
      ++pos_;
      Op op{Field::Kind::Literal};
      op.text = p.text_length;
      while (true) {
        if (pos_ >= s_.size()) throw "layout: unterminated text";
        char ch = s_[pos_++];
        if (ch == '"') {
          if (pos_ < s_.size() && s_[pos_] == '"') {  // "" inside a text is one quote
            ++pos_;
          } else {
            break;
          }
        }
        if (p.text_length == Program::kMaxText) throw "layout: texts too long";
        p.text[p.text_length++] = ch;
      }
      op.length = p.text_length - op.text;
      p.add(op);
      return;
    }
    int repeat = 1;
    if (digit(c)) {
      repeat = number();
      if (pos_ >= s_.size()) throw "layout: descriptor expected";
      c = s_[pos_];
      if (c == 'X' || c == 'x') {
        ++pos_;
        p.add({Field::Kind::Blanks, repeat});
        return;
      }
      if (c == '(') {
        ++pos_;
        const std::size_t from = p.count;
        parse_list(p);
        skip_blanks();
        if (pos_ >= s_.size() || s_[pos_] != ')') throw "layout: ')' expected";
        ++pos_;
        const std::size_t to = p.count;
        for (int r = 1; r < repeat; ++r)
          for (std::size_t k = from; k < to; ++k) p.add(p.ops[k]);
        return;
      }
    }
    ++pos_;
    Op op;
    switch (c) {
      case 'I': case 'i': op.kind = Field::Kind::Int; op.w = number(); break;
      case 'A': case 'a': op.kind = Field::Kind::Text; op.w = number(); break;
      case 'F': case 'f':
        op.kind = Field::Kind::Real;
        op.w = number();
        if (pos_ >= s_.size() || s_[pos_] != '.') throw "layout: '.' expected";
        ++pos_;
        op.d = number();
        break;
      default: throw "layout: unknown descriptor";
    }
    for (int r = 0; r < repeat; ++r) p.add(op);
  }
};

template <class T>
concept IntegerValue = std::same_as<T, int> || std::same_as<T, long> || std::same_as<T, long long>;
template <class T>
concept TextValue = std::convertible_to<const T&, std::string_view> && !IntegerValue<T> && !std::floating_point<T>;

constexpr bool is_data(Field::Kind k) { return k == Field::Kind::Int || k == Field::Kind::Real || k == Field::Kind::Text; }

}  // namespace layout_detail

template <layout_detail::LayoutText T>
class CompiledLayout {
  static constexpr layout_detail::Program kProgram = layout_detail::Parser(T.view()).parse();
  static constexpr std::size_t kOps = kProgram.count;

  // Characters of fields from..(the end or the first data field beyond `values`),
  // with the closing line feed. Blanks before a stop are not written.
  static constexpr std::size_t length(std::size_t values) {
    std::size_t n = 0, pending = 0, used = 0;
    for (std::size_t k = 0; k < kOps; ++k) {
      const layout_detail::Op& op = kProgram.ops[k];
      switch (op.kind) {
        case Field::Kind::Blanks: pending += static_cast<std::size_t>(op.w); continue;
        case Field::Kind::Literal: n += pending + op.length; break;
        case Field::Kind::NewLine: n += pending + 1; break;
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
      if constexpr (op.kind == Field::Kind::Blanks) {
        return put<K + 1, J, Pending + static_cast<std::size_t>(op.w)>(p, values);
      } else if constexpr (op.kind == Field::Kind::Literal) {
        p = blanks<Pending>(p);
        std::memcpy(p, kProgram.text.data() + op.text, op.length);
        return put<K + 1, J, 0>(p + op.length, values);
      } else if constexpr (op.kind == Field::Kind::NewLine) {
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
        if constexpr (op.kind == Field::Kind::Int) {
          static_assert(layout_detail::IntegerValue<V>, "layout: integer field given a non-integer");
          p = put_int_field<op.w>(p, static_cast<std::int64_t>(v));
        } else if constexpr (op.kind == Field::Kind::Real) {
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
