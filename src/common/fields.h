#pragma once
// Formatting of single values into fixed-width fields and into free-form items.
#include <cstdint>
#include <string>
#include <string_view>

namespace trajid {

// Iw: the integer right-aligned in w characters; asterisks when it does not fit.
void append_int_field(std::string& out, std::int64_t value, int w);

// Fw.d: the 32-bit real rounded (ties to even on its exact binary value) to d decimals,
// right-aligned in w characters, with a zero before the decimal point when there is room.
// Fw.0 ends in the decimal point. Non-finite values: NaN, Infinity / Inf, -Infinity / -Inf
// by width; asterisks when the field is too narrow for any spelling.
void append_real_field(std::string& out, float value, int w, int d);

// Aw: a shorter text right-aligned after blanks, a longer one cut to its first w characters.
void append_text_field(std::string& out, std::string_view text, int w);

// The same three fields written at p, which has room for w characters: each writes
// exactly w characters (none for w <= 0) and returns the end.
char* put_int_field(char* p, std::int64_t value, int w);
char* put_real_field(char* p, float value, int w, int d);
char* put_text_field(char* p, std::string_view text, int w);

// Free-form items: the shortest decimal that reads back as the same 32-bit value;
// NaN, Infinity and -Infinity for non-finite values.
void append_free_real(std::string& out, float value);
void append_free_int(std::string& out, std::int64_t value);

}  // namespace trajid
