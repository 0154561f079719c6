#include "analysis/mtrackj.h"

namespace trajid {

void write_mtrackj_headers(RunContext& run) { (void)run; }
void write_class_tracks(RunContext& run) { (void)run; }
void close_mtrackj_files(RunContext& run) { (void)run; }

}  // namespace trajid
