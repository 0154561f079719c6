// The centroid list and the frame index built from it. The first byte chooses the layout
// (5 or 6 columns), the debugging traces and the number of analysed frames (1 to 32); the
// centroid table holds 2000 centroids. Numbers of more than five digits become 99999:
// frame numbers size the frame index, and far frames have tests of their own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/fatal.h"
#include "common/free_form_reader.h"
#include "common/out_file.h"
#include "data/params.h"
#include "data/run_data.h"
#include "fuzz_support.h"
#include "input/centroid_list.h"
#include "input/frame_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  trajid::Params par;
  par.number_of_columns = (data[0] & 1) ? 5 : 6;
  par.debugging = (data[0] & 2) ? 1 : 0;
  par.number_of_frames_to_analyze = 1 + (data[0] >> 3);
  par.TOTAL_NUMBER_OF_CENTROIDS = 2000;
  par.TOTAL_NUMBER_REAL_TRAJS = 1;
  par.MAX_TRAJ_LENGTH = 1;
  par.MAX_CAND_TRAJ = 1;
  trajid::OutFile console, counting_echo, centroid_echo, index_trace, per_frame;
  for (trajid::OutFile* f : {&console, &counting_echo, &centroid_echo, &index_trace, &per_frame})
    if (!f->open("/dev/null", "trace")) return 0;
  const trajid::CentroidListTrace trace{counting_echo, centroid_echo};
  const bool debug = par.debug_on();
  trajid::FreeFormReader in;
  in.open_text(trajid::fuzz::bounded_numbers(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 5,
                                             [](long) { return true; }),
               "centroids.txt");
  auto run = std::make_unique<trajid::RunData>();
  try {
    trajid::allocate_run_data(par, *run);
    trajid::read_centroid_list(par, in, console, run->centroids, run->status, debug ? &trace : nullptr);
    trajid::build_frame_index(par.number_of_frames_to_analyze, run->centroids, run->frames,
                              debug ? &index_trace : nullptr);
    if (debug) trajid::write_centroids_per_frame(par.number_of_frames_to_analyze, run->frames, per_frame);
  } catch (const trajid::FatalError& e) {
    trajid::fuzz::check_message(e.what());
  }
  return 0;
}
