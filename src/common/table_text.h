#pragma once
// Values in the comma-separated tables and pictures the run writes for other programs.
#include <cstdint>
#include <string>
#include <string_view>

namespace trajid {

// The shortest decimal text that reads back as the same 32-bit float; not-a-number as
// NaN and the infinities as Inf and -Inf, which pandas and R read without options.
void append_real(std::string& out, float v);
void append_integer(std::string& out, std::int64_t v);
// A real rounded to one decimal ("12.3", "-0.5", "7.0"); used for drawing coordinates.
void append_tenths(std::string& out, float v);
// A real in plain decimal notation, at most nine decimals, no trailing zeros ("0.064",
// "5", "-0.25"); the values written into parameter files.
std::string plain_decimal(double v);
// Text with the characters that XML gives a meaning to (& < > ") written as references.
void append_xml_text(std::string& out, std::string_view text);

}  // namespace trajid
