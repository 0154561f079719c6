#include "input/area_table.h"

namespace trajid {

void read_area_table(RunContext& run) {
  run.console().free({});
  run.console().free({"Begin reading the centroid file;"});
}

}  // namespace trajid
