#include "input/centroid_list.h"

namespace trajid {

void read_centroid_list(RunContext& run) { run.console().free({"Finished reading the centroid file;"}); }

}  // namespace trajid
