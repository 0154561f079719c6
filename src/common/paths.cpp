/*
 * Maps run paths spelled with "\" or "/" onto this file system one component at a time, resolving
 * case-insensitive spellings against real directory entries. It also renders outside text in a
 * printable form for messages.
 */
#include "common/paths.h"

#include <filesystem>
#include <system_error>

namespace trajid {

namespace {

// This is ASCII-only, so names with non-ASCII letters must match byte for byte.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string match_component(const std::string& parent, const std::string& name) {
  namespace fs = std::filesystem;
  if (name == "." || name == "..") return name;
  std::error_code ec;
  const fs::path dir = parent.empty() ? fs::path(".") : fs::path(parent);
  // An exact name is taken without listing the directory.
  if (fs::exists(dir / name, ec)) return name;
  std::string found;
  int matches = 0;
  // An error opening or advancing the listing ends the loop, and only the entries seen so far
  // count.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (same_ignoring_case(entry, name)) {
      found = entry;
      ++matches;
    }
  }
  // If entries "Data" and "DATA" both match "data", there are two matches and the name is kept as
  // written.
  return matches == 1 ? found : name;
}

}  // namespace

std::string resolve_run_path(std::string_view spelled, bool match_name, const std::string& base) {
  std::string result = base;
  std::size_t start = 0;
  // Empty parts from a leading or doubled separator are skipped. With an empty base, "..\a\\b"
  // becomes "../a/b" and "\a" becomes the relative "a".
  while (start <= spelled.size()) {
    std::size_t end = spelled.find_first_of("\\/", start);
    const bool last = end == std::string_view::npos;
    if (last) end = spelled.size();
    std::string name(spelled.substr(start, end - start));
    if (!name.empty()) {
      // Each lookup uses the path resolved so far as its parent; an empty parent is looked up as
      // ".".
      if (!last || match_name) name = match_component(result, name);
      if (!result.empty()) result += '/';
      result += name;
    }
    if (last) break;
    start = end + 1;
  }
  return result;
}

std::string printable_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable.
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      // The byte 0x1b, for example, gives u >> 4 = 1 and u & 15 = 11, written as "\x1b".
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

}  // namespace trajid
