// A table of detections converted as trajid --init --from-csv converts it, and the centroid
// list it writes read back by the run's reader. The first byte chooses the options (a pixel
// size, a field); numbers of more than five digits become 99999, as frame numbers size the
// area table. A table refused must be refused with a short message; a table converted must
// give a centroid list the run reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "data/run_data.h"
#include "fuzz_support.h"
#include "input/centroid_list.h"
#include "setup/detection_table.h"

namespace {

// The centroid list as the run reads it, 6 values a line; a failure is a finding.
void read_back(const std::string& list, std::int64_t rows) {
  trajid::FreeFormReader in;
  in.open_text(list, "centroids.txt");
  trajid::CentroidTable table;
  trajid::CentroidStatus status;
  try {
    if (trajid::count_centroid_lines(in, false, nullptr) != rows) std::abort();
    in.rewind();
    table.x.allocate("x", 0, rows, false);
    table.y.allocate("y", 0, rows, false);
    table.frame_of_centroid.allocate("frame_of_centroid", 0, rows, false);
    table.centroid_label.allocate("centroid_label", -1, rows, false);
    status.status_centroid.allocate("status_centroid", 0, rows, false);
    trajid::load_centroid_lines(in, false, static_cast<std::int32_t>(rows), table, status, nullptr);
  } catch (const trajid::FatalError& e) {
    std::fprintf(stderr, "the converted list does not read: %s\n", e.what());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  trajid::TableOptions options;
  if (data[0] & 1) options.pixel_size = 2.5e-7;
  if (data[0] & 2) options.width = 64, options.height = 48;
  const std::string text = trajid::fuzz::bounded_numbers(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 5, [](long) { return true; });
  trajid::DetectionTable table;
  try {
    table = trajid::read_detection_table(text, "detections.csv", options);
  } catch (const trajid::DetectionTableError& e) {
    trajid::fuzz::check_message(e.what());
    return 0;
  }
  (void)trajid::conversion_report(table, "detections.csv");
  (void)trajid::area_table_of(table);
  read_back(trajid::centroid_list_of(table), table.rows);
  return 0;
}
