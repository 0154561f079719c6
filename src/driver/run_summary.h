#pragma once
// The run summary: one JSON document on what a run read, did and found, written after the
// run, also after a fatal error. Its schema is schema/run_summary.schema.json.

#include <string>

namespace trajid {

struct RunState;

// To run.results.summary_file() when it is open; status and message as the run ended
// (0 and empty after a complete run).
void write_run_summary(RunState& run, int status, const std::string& message);

}  // namespace trajid
