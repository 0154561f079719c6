#include "common/layout.h"

#include <cctype>
#include <stdexcept>

#include "common/fields.h"

namespace trajid {

namespace {

Field make(Field::Kind kind) {
  Field f;
  f.kind = kind;
  return f;
}

class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::vector<Field> parse_all() {
    std::vector<Field> out = parse_list();
    skip_blanks();
    if (pos_ != s_.size()) fail("unexpected text");
    return out;
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  [[noreturn]] void fail(const char* what) const {
    throw std::invalid_argument(std::string("layout: ") + what + " at " + std::to_string(pos_) +
                                " in " + std::string(s_));
  }
  void skip_blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  bool at(char c) {
    skip_blanks();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  int number() {
    if (pos_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[pos_]))) fail("number expected");
    int v = 0;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      v = v * 10 + (s_[pos_] - '0');
      if (v > 100000) fail("number too large");
      ++pos_;
    }
    return v;
  }

  // items separated by commas; '/' also stands on its own without commas
  std::vector<Field> parse_list() {
    std::vector<Field> out;
    bool need_item = true;
    while (true) {
      skip_blanks();
      if (pos_ >= s_.size() || s_[pos_] == ')') {
        if (need_item && !out.empty()) fail("item expected");
        return out;
      }
      if (s_[pos_] == ',') {
        if (need_item) fail("item expected");
        ++pos_;
        need_item = true;
        continue;
      }
      if (s_[pos_] == '/') {
        ++pos_;
        out.push_back(make(Field::Kind::NewLine));
        need_item = false;
        continue;
      }
      if (!need_item) fail("comma expected");
      parse_item(out);
      need_item = false;
    }
  }

  void parse_item(std::vector<Field>& out) {
    char c = s_[pos_];
    if (c == '"') {
      ++pos_;
      std::string text;
      while (true) {
        if (pos_ >= s_.size()) fail("unterminated text");
        if (s_[pos_] == '"') {
          if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {  // "" inside a text is one quote
            text.push_back('"');
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        text.push_back(s_[pos_++]);
      }
      Field f = make(Field::Kind::Literal);
      f.text = std::move(text);
      out.push_back(std::move(f));
      return;
    }
    int repeat = 1;
    if (std::isdigit(static_cast<unsigned char>(c))) {
      repeat = number();
      if (pos_ >= s_.size()) fail("descriptor expected");
      c = s_[pos_];
      if (c == 'X' || c == 'x') {
        ++pos_;
        Field f = make(Field::Kind::Blanks);
        f.w = repeat;
        out.push_back(f);
        return;
      }
      if (c == '(') {
        ++pos_;
        std::vector<Field> group = parse_list();
        if (!at(')')) fail("')' expected");
        ++pos_;
        for (int r = 0; r < repeat; ++r) out.insert(out.end(), group.begin(), group.end());
        return;
      }
    }
    ++pos_;
    Field f;
    switch (c) {
      case 'I': case 'i': f.kind = Field::Kind::Int; f.w = number(); break;
      case 'A': case 'a': f.kind = Field::Kind::Text; f.w = number(); break;
      case 'F': case 'f':
        f.kind = Field::Kind::Real;
        f.w = number();
        if (pos_ >= s_.size() || s_[pos_] != '.') fail("'.' expected");
        ++pos_;
        f.d = number();
        break;
      default: fail("unknown descriptor");
    }
    for (int r = 0; r < repeat; ++r) out.push_back(f);
  }
};

}  // namespace

Layout::Layout(std::string_view notation) : fields_(Parser(notation).parse_all()) {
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
          pending_blanks += static_cast<std::size_t>(f.w);
          break;
        case Field::Kind::NewLine:
          flush_blanks();
          out.push_back('\n');
          break;
        default: {
          if (next >= values.size()) {
            out.push_back('\n');
            return;
          }
          flush_blanks();
          const Value& v = values[next++];
          if (f.kind == Field::Kind::Int) {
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
    if (!has_data_ || next >= values.size()) return;
  }
}

}  // namespace trajid
