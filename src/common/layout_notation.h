#pragma once
// The fixed-layout notation, parsed by one parser: by the compiler for the program's own
// layouts (CompiledLayout) and at run time for the few layouts chosen while running
// (Layout).
//   Iw integer, Fw.d real, Aw text, nX blanks, "..." literal text ("" inside is one
//   quote), / new line, n(...) a repeated group; items separated by commas.
// A malformed layout throws a const char* naming the fault; at compile time that stops
// the build at the layout.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trajid {

enum class FieldKind : std::uint8_t { Literal, Blanks, Int, Real, Text, NewLine };

constexpr bool takes_value(FieldKind k) { return k == FieldKind::Int || k == FieldKind::Real || k == FieldKind::Text; }

namespace layout_notation {

struct Op {
  FieldKind kind = FieldKind::Literal;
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
    if (takes_value(op.kind)) ++data_fields;
  }
  constexpr std::string_view literal(const Op& op) const { return {text.data() + op.text, op.length}; }
};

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
  // Where the parser stopped: after a throw, the position of the fault.
  constexpr std::size_t position() const { return pos_; }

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

  // items separated by commas; '/' also stands on its own without commas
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
        p.add({FieldKind::NewLine});
        need_item = false;
        continue;
      }
      if (!need_item) throw "layout: comma expected";
      parse_item(p);
      need_item = false;
    }
  }

  constexpr void parse_text(Program& p) {
    ++pos_;
    Op op{FieldKind::Literal};
    op.text = p.text_length;
    while (true) {
      if (pos_ >= s_.size()) throw "layout: unterminated text";
      const char ch = s_[pos_++];
      if (ch == '"') {
        if (pos_ >= s_.size() || s_[pos_] != '"') break;
        ++pos_;  // "" inside a text is one quote
      }
      if (p.text_length == Program::kMaxText) throw "layout: texts too long";
      p.text[p.text_length++] = ch;
    }
    op.length = p.text_length - op.text;
    p.add(op);
  }

  constexpr void parse_group(Program& p, int repeat) {
    ++pos_;
    const std::size_t from = p.count;
    parse_list(p);
    skip_blanks();
    if (pos_ >= s_.size() || s_[pos_] != ')') throw "layout: ')' expected";
    ++pos_;
    const std::size_t to = p.count;
    for (int r = 1; r < repeat; ++r)
      for (std::size_t k = from; k < to; ++k) p.add(p.ops[k]);
  }

  constexpr void parse_item(Program& p) {
    char c = s_[pos_];
    if (c == '"') return parse_text(p);
    int repeat = 1;
    if (digit(c)) {
      repeat = number();
      if (pos_ >= s_.size()) throw "layout: descriptor expected";
      c = s_[pos_];
      if (c == 'X' || c == 'x') {
        ++pos_;
        p.add({FieldKind::Blanks, repeat});
        return;
      }
      if (c == '(') return parse_group(p, repeat);
    }
    ++pos_;
    Op op;
    switch (c) {
      case 'I': case 'i': op.kind = FieldKind::Int; op.w = number(); break;
      case 'A': case 'a': op.kind = FieldKind::Text; op.w = number(); break;
      case 'F': case 'f':
        op.kind = FieldKind::Real;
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

}  // namespace layout_notation

}  // namespace trajid
