/*
 * Converts the detection tables of particle tracking tools into a run's centroid list and area
 * table. Reader chooses a tool scheme from the header and treats rows before the first data row as
 * title or unit rows. It reads each data row into a Detection (frame, position in pixels plus the
 * scheme's shift, label, area) and refuses a bad value by naming its row and column.
 * read_detection_table then renumbers frames so that the first frame with detections is 1, sorts
 * the detections and sets the field. centroid_list_of and area_table_of write the result through
 * one shared InputWriter.
 */
#include "setup/detection_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <tuple>

#include "setup/csv_table.h"
#include "setup/parameter_template.h"

namespace trajid {

namespace {

// The header of each tool, its numbering of frames and its convention for positions.
struct Scheme {
  const char* tool;
  const char* x;
  const char* y;
  const char* frame;       // the frame column
  const char* frame_else;  // the one taken when the first is missing; "" : none
  int counts_from;         // the number of the first frame of a recording
  double shift;            // pixels added to reach the centre of the first pixel at 0.5
  const char* id;          // "" : none besides an unnamed first column
  const char* area;        // "" : none
};
// The order of the schemes breaks ties in choose_scheme's stable sort: with equal exact-name
// counts, the earlier scheme is tried first.
constexpr Scheme kSchemes[] = {
    {"TrackMate", "POSITION_X", "POSITION_Y", "FRAME", "", 0, 0.5, "ID", "AREA"},
    {"trackpy", "x", "y", "frame", "", 0, 0.5, "", ""},
    {"ImageJ Results", "X", "Y", "Frame", "Slice", 1, 0.0, "", "Area"},
};

// The length units a table may give its positions in; 0 metres: pixels.
struct LengthUnit {
  std::string_view name;
  double metres;
};
// Names are matched byte for byte against the text in the unit row, so a spelling in another
// letter case is not found. Units of 0 metres leave positions as they are.
constexpr LengthUnit kLengthUnits[] = {
    {"pixel", 0.0},      {"pixels", 0.0},     {"micron", 1e-6}, {"microns", 1e-6}, {"um", 1e-6},
    {"\xC2\xB5m", 1e-6}, {"\xCE\xBCm", 1e-6}, {"nm", 1e-9},     {"mm", 1e-3},      {"cm", 1e-2},
    {"m", 1.0},          {"meter", 1.0},      {"metre", 1.0},   {"inch", 0.0254},
};

// Nine significant digits: as many as a run reads back (single precision).
void append_number(std::string& out, double v) {
  char buf[64];
  // to_chars writes the shortest general form with at most 9 significant digits into buf.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9).ptr);
}

std::string text_of(double v) {
  std::string out;
  append_number(out, v);
  return out;
}

// The frame column is bounded by this value, which also bounds the per-frame vectors that
// area_table_of allocates after renumbering.
constexpr double kLastFrame = 1.0e7;  // the highest frame number a table may hold

// Where the values stand in a row; -1: no such column.
struct Columns {
  int x = -1, y = -1, frame = -1, id = -1, area = -1;
  std::size_t needed = 0;  // values a data row must hold
};

bool same_letters(std::string_view a, std::string_view b) {
  // Only ASCII letters are folded; other bytes must match exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char p, char q) {
           return lower(p) == lower(q);
         });
}

// The column named name (in any letter case when any_case), -1 when none is.
int find(const std::vector<std::string>& header, std::string_view name, bool any_case = false) {
  // The empty names of a scheme never match, not even an unnamed (empty) header column.
  if (name.empty()) return -1;
  for (std::size_t i = 0; i < header.size(); ++i)
    if (header[i] == name || (any_case && same_letters(header[i], name))) return static_cast<int>(i);
  return -1;
}

// How many of a tool's column names the header holds in their own letter case.
int exact_names(const std::vector<std::string>& header, const Scheme& s) {
  int n = 0;
  // For example, a header of x, y, frame holds 3 exact trackpy names and 0 ImageJ Results names,
  // since X differs in case.
  for (const char* name : {s.x, s.y, s.frame, s.frame_else}) n += find(header, name) >= 0 ? 1 : 0;
  return n;
}

// A value of the table as a message shows it: in quotes, at most 40 characters, a
// control byte as '?'.
std::string quoted(std::string_view value) {
  std::string out = "'";
  for (std::size_t i = 0; i < value.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    out += c < 0x20 || c == 0x7f ? '?' : value[i];
  }
  // A value over 40 characters ends in "..." inside the quotes.
  return out + (value.size() > 40 ? "...'" : "'");
}

std::string column_name(const std::vector<std::string>& header, int column) {
  const std::string& n = header[static_cast<std::size_t>(column)];
  // An unnamed column is given by its number from 1.
  if (n.empty()) return std::to_string(column + 1) + " (unnamed)";
  const std::string q = quoted(n);
  // Drops the quotes that quoted added but keeps its truncation and '?' replacements.
  return q.substr(1, q.size() - 2);
}

class Reader {
 public:
  // csv_ views the caller's text, so text must outlive the Reader.
  Reader(const std::string& text, const std::string& name, const TableOptions& options)
      : csv_(text), name_(name), options_(options) {}
  DetectionTable read();

 private:
  // Each refusal names the table, the row read last and the column, with what was wrong.
  [[noreturn]] void refuse(int column, const std::string& what) const {
    throw DetectionTableError(name_ + ": row " + std::to_string(csv_.row()) + ", column " +
                              column_name(header_, column) + ": " + what);
  }
  void choose_scheme();
  bool use_scheme(const Scheme& s, bool any_case);
  bool is_data_row() const;
  void read_unit();
  double value(int column, const char* what) const;
  std::int64_t whole(int column, double lo, double hi) const;
  void read_row();

  CsvTable csv_;
  std::string name_;
  TableOptions options_;
  std::vector<std::string> header_, row_;
  Columns col_;
  DetectionTable table_;
};

void Reader::choose_scheme() {
  // A first row with one empty value is a blank line, not a header.
  if (!csv_.next(header_) || (header_.size() == 1 && header_[0].empty()))
    throw DetectionTableError(name_ + ": no header row");
  // the tool whose names the header holds in their own letter case; else, for a table
  // written by hand, the tool most of whose names it holds in any letter case
  std::vector<const Scheme*> order;
  for (const Scheme& s : kSchemes) order.push_back(&s);
  // Schemes are ordered so that those with more names in their own letter case come first.
  std::stable_sort(order.begin(), order.end(), [&](const Scheme* a, const Scheme* b) {
    return exact_names(header_, *a) > exact_names(header_, *b);
  });
  // Every scheme is tried with exact case before any is tried with case ignored.
  for (const bool any_case : {false, true})
    for (const Scheme* s : order)
      if (use_scheme(*s, any_case)) {
        table_.letter_case_differs = any_case;
        return;
      }
  throw DetectionTableError(name_ +
                            ": row 1: the header names none of the position columns trajid reads: x and y (trackpy), "
                            "POSITION_X and POSITION_Y (TrackMate), X and Y (ImageJ Results)");
}

// Reads the table by the tool's columns when the header holds its x and y.
bool Reader::use_scheme(const Scheme& s, bool any_case) {
  col_.x = find(header_, s.x, any_case);
  col_.y = find(header_, s.y, any_case);
  if (col_.x < 0 || col_.y < 0) return false;
  col_.frame = find(header_, s.frame, any_case);
  if (col_.frame < 0) col_.frame = find(header_, s.frame_else, any_case);
  // In the exact-case pass, a missing frame column only moves on to the next try, since another
  // case spelling may still match.
  if (col_.frame < 0 && !any_case) return false;  // perhaps spelled in another letter case
  // In the case-ignoring pass, the first scheme whose x and y match but whose frame does not ends
  // the search with this error; later schemes are not tried.
  if (col_.frame < 0)
    throw DetectionTableError(name_ + ": row 1: columns " + s.x + " and " + s.y + " (" + s.tool + ") need a " +
                              s.frame + (*s.frame_else ? std::string(" or ") + s.frame_else : "") + " column");
  col_.id = find(header_, s.id, any_case);
  // With no named label column, an unnamed first column supplies the labels.
  if (col_.id < 0 && header_[0].empty()) col_.id = 0;
  col_.area = find(header_, s.area, any_case);
  table_.tool = s.tool;
  table_.counts_from = s.counts_from;
  table_.shift = s.shift;
  col_.needed = static_cast<std::size_t>(std::max({col_.x, col_.y, col_.frame, col_.id, col_.area})) + 1;
  for (const auto& [column, name] : {std::pair{col_.x, &table_.x_column},
                                     {col_.y, &table_.y_column},
                                     {col_.frame, &table_.frame_column},
                                     {col_.area, &table_.area_column}})
    if (column >= 0) *name = header_[static_cast<std::size_t>(column)];
  // column_name is used so that an unnamed label column is reported as its number.
  if (col_.id >= 0) table_.id_column = column_name(header_, col_.id);
  return true;
}

// A row under the header that holds a number where x, y or the frame stand (rows of
// titles and units hold none).
bool Reader::is_data_row() const {
  double v = 0.0;
  // A missing column, -1 cast to size_t, fails the bounds test rather than indexing.
  for (const int c : {col_.x, col_.y, col_.frame})
    if (static_cast<std::size_t>(c) < row_.size() && csv_.number(row_[static_cast<std::size_t>(c)], v)) return true;
  return false;
}

// A row of units: "(micron)" or "(pixel)" where x stands.
void Reader::read_unit() {
  if (static_cast<std::size_t>(col_.x) >= row_.size()) return;
  const std::string& text = row_[static_cast<std::size_t>(col_.x)];
  // Only text of the form (unit), at least one character inside, is read as a unit; other text in
  // a title row is ignored.
  if (text.size() < 3 || text.front() != '(' || text.back() != ')') return;
  const std::string unit = text.substr(1, text.size() - 2);
  const auto it = std::find_if(std::begin(kLengthUnits), std::end(kLengthUnits),
                               [&](const LengthUnit& u) { return u.name == unit; });
  if (it == std::end(kLengthUnits))
    refuse(col_.x, "positions in " + quoted(unit) + ", a unit trajid does not know (pixel, micron, um, nm, mm, cm, m)");
  // Pixel units leave unit empty, which the report reads as pixels.
  if (it->metres == 0.0) return;
  if (!(options_.pixel_size > 0.0))
    refuse(col_.x, "positions in " + unit +
                       ", not in pixels: give the size of one pixel in metres with --pixel-size "
                       "(e.g. --pixel-size 1.6e-7 for pixels of 0.16 micron) to convert them");
  table_.unit = unit;
  // For example, microns with a pixel size of 1.6e-7 m give 1e-6 / 1.6e-7 = 6.25 pixels a micron.
  // A later unit row overrides an earlier one.
  table_.pixels_per_unit = it->metres / options_.pixel_size;
}

double Reader::value(int column, const char* what) const {
  const auto c = static_cast<std::size_t>(column);
  if (c >= row_.size())
    refuse(column, std::string("no value (the row ends after ") + std::to_string(row_.size()) + " values)");
  double v = 0.0;
  if (!csv_.number(row_[c], v)) refuse(column, std::string(what) + ": " + quoted(row_[c]));
  return v;
}

std::int64_t Reader::whole(int column, double lo, double hi) const {
  char what[96];
  std::snprintf(what, sizeof what, "not a whole number from %.0f to %.0f", lo, hi);
  const double v = value(column, what);
  // A fraction such as 3.5, or a value outside lo..hi, is refused with the same message as a
  // non-number.
  if (v != std::floor(v) || v < lo || v > hi)
    refuse(column, std::string(what) + ": " + quoted(row_[static_cast<std::size_t>(column)]));
  return static_cast<std::int64_t>(v);
}

void Reader::read_row() {
  Detection d{};
  // Frames below the scheme's first number are refused; for example, frame 0 in a table that
  // counts from 1.
  d.frame = whole(col_.frame, table_.counts_from, kLastFrame);
  const double scale = table_.pixels_per_unit;
  // The position is scaled first and shifted after, in pixels. For example, 2.0 microns at 6.25 px
  // a micron with a shift of 0.5 gives 13.0.
  d.x = value(col_.x, "not a number") * scale + table_.shift;
  d.y = value(col_.y, "not a number") * scale + table_.shift;
  // A finite value times a large scale can overflow to infinity.
  if (!std::isfinite(d.x)) refuse(col_.x, "too large");
  if (!std::isfinite(d.y)) refuse(col_.y, "too large");
  // The field test applies only on an axis whose size was given; a position equal to the size is
  // accepted.
  for (const auto& [column, v, size] : {std::tuple{col_.x, d.x, options_.width}, {col_.y, d.y, options_.height}})
    if (size > 0 && !(v >= 0.0 && v <= size))
      refuse(column, "at " + text_of(v) + " pixels, outside the " + std::to_string(size) +
                         " pixels of --image-size (are the positions in pixels?)");
  constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();
  // Labels span the whole int32 range. Without a label column, the data rows are numbered from 1,
  // since rows is counted before it is incremented.
  d.id = static_cast<std::int32_t>(col_.id >= 0 ? whole(col_.id, -kInt32Max - 1.0, kInt32Max) : table_.rows + 1);
  if (col_.area >= 0) {
    // An area is scaled by the square of the length factor; at 6.25 px a micron, 1 square micron
    // is 39.0625 pixels.
    d.area = value(col_.area, "not a number") * scale * scale;
    // The rounded area must fit an int32 because the centroid list writes lround(area); NaN fails
    // the negated test.
    if (!(d.area >= 0.0 && std::round(d.area) <= kInt32Max))
      refuse(col_.area,
             "not an area from 0 to 2147483647 pixels: " + quoted(row_[static_cast<std::size_t>(col_.area)]));
  }
  // first_frame is the smallest frame in the table, in whatever order the rows come.
  if (table_.rows == 0 || d.frame < table_.first_frame) table_.first_frame = d.frame;
  table_.detections.push_back(d);
  ++table_.rows;
}

DetectionTable Reader::read() {
  choose_scheme();
  bool data_started = false;
  while (csv_.next(row_)) {
    // Blank rows are skipped anywhere, even between data rows.
    if (row_.size() == 1 && row_[0].empty()) continue;  // a blank row
    // Until the first data row, a row with no number under x, y or frame is taken as a title or
    // unit row. After it, every row must parse or is refused.
    if (!data_started && !is_data_row()) {
      read_unit();
      continue;
    }
    data_started = true;
    read_row();
  }
  if (table_.rows == 0) throw DetectionTableError(name_ + ": no detection under the header");
  return std::move(table_);
}

// The field: as given, else as far as the detections reach (a position in pixel k lies
// from k to k + 1).
void set_field(DetectionTable& t, const TableOptions& options) {
  double max_x = 0.0, max_y = 0.0;
  // The maxima start at 0, so negative positions never shrink the guessed field below 1 pixel.
  for (const Detection& d : t.detections) max_x = std::max(max_x, d.x), max_y = std::max(max_y, d.y);
  // For example, a largest x of 511.7 lies in pixel 511, which gives a width of 512. The result is
  // clamped to 1 to 1e9.
  auto pixels = [](double v) { return static_cast<std::int32_t>(std::clamp(std::floor(v) + 1.0, 1.0, 1.0e9)); };
  // The field is guessed unless both the width and the height were given.
  t.field_guessed = options.width <= 0 || options.height <= 0;
  t.width = t.field_guessed ? pixels(max_x) : options.width;
  t.height = t.field_guessed ? pixels(max_y) : options.height;
}

}  // namespace

DetectionTable read_detection_table(const std::string& text, const std::string& name, const TableOptions& options) {
  DetectionTable table;
  try {
    table = Reader(text, name, options).read();
  } catch (const std::invalid_argument& e) {
    // The CsvTable errors (UTF-16 text, an unclosed quote) are rethrown with the table's name in
    // front.
    throw DetectionTableError(name + ": " + e.what());
  }
  // the first frame with detections is frame 1 of the run; gaps after it stay
  for (Detection& d : table.detections) d.frame -= table.first_frame - 1;
  // by frame, and within a frame in image scan order, whatever order the tool wrote
  std::stable_sort(table.detections.begin(), table.detections.end(), [](const Detection& a, const Detection& b) {
    if (a.frame != b.frame) return a.frame < b.frame;
    if (a.y != b.y) return a.y < b.y;
    return a.x < b.x;
  });
  // read guarantees at least one detection, and after the sort the last one holds the highest
  // frame.
  table.last_frame = table.detections.back().frame;
  set_field(table, options);
  return table;
}

std::string table_schemes_text() {
  auto column = [](std::string text, std::size_t width) {
    // Each column is padded to its width but keeps at least one trailing space, so a long entry is
    // still set apart.
    text.resize(std::max(width, text.size() + 1), ' ');
    return text;
  };
  std::string out = column("tool", 16) + column("x, y", 24) + column("frame (number of the first)", 29) +
                    column("label", 9) + column("area", 6) + "positions\n";
  for (const Scheme& s : kSchemes) {
    std::string frame = s.frame;
    if (*s.frame_else) frame += std::string(", else ") + s.frame_else;
    out += column(s.tool, 16) + column(std::string(s.x) + ", " + s.y, 24) +
           column(frame + " (" + std::to_string(s.counts_from) + ")", 29) + column(*s.id ? s.id : "unnamed", 9) +
           column(*s.area ? s.area : "-", 6) + (s.shift != 0.0 ? "+ 0.5" : "as they are") + "\n";
  }
  return out;
}

std::string conversion_report(const DetectionTable& t, const std::string& name) {
  auto n = [](std::int64_t v) { return std::to_string(v); };
  std::string out = "Read " + n(t.rows) + " detection rows from " + name + " (" + t.tool + " columns" +
                    (t.letter_case_differs ? ", matched in another letter case" : "") + "):\n";
  // The table frame of the last run frame; with first_frame 5 and last_frame 5, it is 9.
  const std::int64_t last = t.first_frame + t.last_frame - 1;
  out += "  frames: " + t.frame_column + " counts from " + n(t.counts_from) + "; frames " + n(t.first_frame) + " to " +
         n(last) + " of the table are frames 1 to " + n(t.last_frame) + " of the run (table frame = run frame";
  const std::int64_t offset = t.first_frame - 1;
  // For example, a table whose first frame is 0 has an offset of -1 and reads "table frame = run
  // frame - 1".
  out += offset == 0 ? ")\n" : (offset > 0 ? " + " : " - ") + n(std::abs(offset)) + ")\n";
  out += "  positions: " + t.x_column + " and " + t.y_column;
  if (!t.unit.empty()) {
    char buf[128];
    std::snprintf(buf, sizeof buf, " in %s, times %.9g pixels a %s (--pixel-size)", t.unit.c_str(), t.pixels_per_unit,
                  t.unit.c_str());
    out += buf;
  } else {
    out += " in pixels";
  }
  out += t.shift != 0.0 ? ", plus 0.5 pixel:" : ", as they are:";
  out += " the centroid list holds ImageJ's convention, the centre of the first pixel at 0.5\n";
  out +=
      "  labels: " + (t.id_column.empty() ? std::string("the data rows' numbers, from 1") : "column " + t.id_column) +
      "; centroid number N of the reports is data line N of the centroid list\n";
  out += t.area_column.empty() ? "  area: no area column; the centroid list's area and the area table's Total Area "
                                 "and Average Size are 0\n"
                               : "  area: column " + t.area_column +
                                     " gives the centroid list's area (rounded) and the area table's Total Area and "
                                     "Average Size (pixels)\n";
  out += "  field: " + n(t.width) + " x " + n(t.height) + " pixels" +
         (t.field_guessed ? ", guessed from the largest x and y (give the recording's with --image-size WxH)\n"
                          : " (--image-size)\n");
  return out;
}

const InputWriter& detections_writer() {
  static constexpr InputStyle kStyle{{std::chars_format::general, 9},
                                     {std::chars_format::general, 9},
                                     {std::chars_format::general, 9},
                                     {"Area", "Any"}};
  // The writer is built once, on the first call, and then shared by the centroid list and the area
  // table. Its column layout comes from the default parameter template.
  static const InputWriter writer(centroid_layout(ParameterTemplate().params().number_of_columns), kStyle);
  return writer;
}

std::string centroid_list_of(const DetectionTable& table) {
  const InputWriter& writer = detections_writer();
  std::string out;
  writer.centroid_header(out);
  for (const Detection& d : table.detections)
    writer.centroid_line(out, {d.id, d.x, d.y, d.frame, std::lround(d.area), 0});
  return out;
}

std::string area_table_of(const DetectionTable& table) {
  // The vectors are sized last_frame + 1 so that a run frame indexes them directly; index 0 stays
  // unused, because frames start at 1.
  const auto frames = static_cast<std::size_t>(table.last_frame) + 1;
  std::vector<std::int64_t> count(frames, 0);
  std::vector<double> total(frames, 0.0);
  for (const Detection& d : table.detections) {
    ++count[static_cast<std::size_t>(d.frame)];
    total[static_cast<std::size_t>(d.frame)] += d.area;
  }
  // A guessed field gives a field area of 0.
  const double field = table.field_guessed ? 0.0 : static_cast<double>(table.width) * table.height;
  const InputWriter& writer = detections_writer();
  std::string out;
  writer.area_header(out);
  // One line is written for each frame from 1 to the last, frames without detections included,
  // with a count of 0.
  for (std::size_t f = 1; f < frames; ++f)
    writer.area_line(out, area_line(static_cast<std::int64_t>(f), count[f], total[f], field));
  return out;
}

}  // namespace trajid
