#include "setup/detection_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace trajid {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '"')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '"' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(trim(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

bool number(std::string_view s, double& v) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && ptr == s.data() + s.size() && std::isfinite(v);
}

// The column whose name, in any letter case, is one of names; -1 when none is.
int column(const std::vector<std::string_view>& header, std::initializer_list<std::string_view> names) {
  for (std::size_t i = 0; i < header.size(); ++i)
    for (std::string_view n : names)
      if (lower(header[i]) == n) return static_cast<int>(i);
  return -1;
}

void append_number(std::string& out, double v) {
  char buf[64];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

DetectionTable read_detection_table(const std::string& text, const std::string& name) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text.data() + start, end - start);
    start = end + 1;
  }
  if (lines.empty() || trim(lines[0]).empty()) throw DetectionTableError(name + ": no header row");
  const char separator = lines[0].find('\t') != std::string_view::npos ? '\t' : ',';
  const std::vector<std::string_view> header = split(lines[0], separator);
  const int cx = column(header, {"x", "position_x"});
  const int cy = column(header, {"y", "position_y"});
  const int cf = column(header, {"frame", "slice"});
  if (cx < 0 || cy < 0 || cf < 0)
    throw DetectionTableError(name + ": row 1: the header names no " +
                              std::string(cx < 0 ? "x (or POSITION_X)" : cy < 0 ? "y (or POSITION_Y)" : "frame (or slice)") +
                              " column");
  const auto needed = static_cast<std::size_t>(std::max({cx, cy, cf}));

  DetectionTable table;
  bool data_started = false;
  std::int64_t first_frame = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (trim(lines[i]).empty()) continue;
    const std::string row = "row " + std::to_string(i + 1);
    const std::vector<std::string_view> fields = split(lines[i], separator);
    double x = 0.0, y = 0.0, f = 0.0;
    const bool has_all = fields.size() > needed;
    const bool gx = has_all && number(fields[static_cast<std::size_t>(cx)], x);
    const bool gy = has_all && number(fields[static_cast<std::size_t>(cy)], y);
    const bool gf = has_all && number(fields[static_cast<std::size_t>(cf)], f);
    // rows of titles and units under the header hold no number where the values stand
    if (!data_started && !gx && !gy && !gf) continue;
    data_started = true;
    if (!has_all) throw DetectionTableError(name + ": " + row + ": fewer columns than the header");
    if (!gx || !gy) throw DetectionTableError(name + ": " + row + ": x and y must be numbers");
    if (!gf || f != std::floor(f) || f < 0.0 || f > 1.0e7)
      throw DetectionTableError(name + ": " + row + ": the frame must be a whole number from 0 to 10000000");
    const auto frame = static_cast<std::int64_t>(f);
    if (table.rows == 0 || frame < first_frame) first_frame = frame;
    table.detections.push_back({frame, x, y});
    ++table.rows;
  }
  if (table.rows == 0) throw DetectionTableError(name + ": no detection under the header");
  if (first_frame == 0) {
    table.shifted = true;
    for (Detection& d : table.detections) ++d.frame;
  }
  // by frame, and within a frame in image scan order, whatever order the tool wrote
  std::stable_sort(table.detections.begin(), table.detections.end(), [](const Detection& a, const Detection& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  });
  for (const Detection& d : table.detections) {
    table.max_x = std::max(table.max_x, d.x);
    table.max_y = std::max(table.max_y, d.y);
  }
  table.last_frame = table.detections.back().frame;
  return table;
}

std::string centroid_list_of(const DetectionTable& table) {
  std::string out = "Label\tArea\tX\tY\tAny\tFrame\n";
  std::int64_t label = 0;
  for (const Detection& d : table.detections) {
    out += std::to_string(++label);
    out += "\t0\t";
    append_number(out, d.x);
    out += '\t';
    append_number(out, d.y);
    out += "\t0\t";
    out += std::to_string(d.frame);
    out += '\n';
  }
  return out;
}

std::string area_table_of(const DetectionTable& table) {
  std::vector<std::int64_t> count(static_cast<std::size_t>(table.last_frame) + 1, 0);
  for (const Detection& d : table.detections) ++count[static_cast<std::size_t>(d.frame)];
  std::string out = "Slice\tCount\tTotal Area\tAverage Size\tArea Fraction\n";
  for (std::int64_t f = 1; f <= table.last_frame; ++f) {
    out += std::to_string(f);
    out += '\t';
    out += std::to_string(count[static_cast<std::size_t>(f)]);
    out += "\t0\t0\t0\n";
  }
  return out;
}

}  // namespace trajid
