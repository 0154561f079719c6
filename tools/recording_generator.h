#pragma once
// Synthetic recordings for trajid: particles moving through a camera field, written as
// a complete run directory (the three input files in the layout trajid reads, beside an
// empty working directory). Used by the tests, the benchmarks, the timing script and the
// bundled example. Standard library only, apart from the program's table of the lines
// of its parameter file.
//
// Everything is drawn from std::mt19937 with explicit arithmetic (no distribution
// objects), so one seed gives the same recording with every standard library.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/flows.h"

namespace trajid::recording {

struct Options {
  std::int32_t particles = 5;  // particles in the field in every frame (before crowding)
  std::int32_t frames = 40;    // frames 1..frames
  std::int32_t width = 640;    // field, pixels
  std::int32_t height = 480;
  double min_speed = 2.0;  // pixels per frame, drawn per particle
  double max_speed = 8.0;
  // Largest change of direction per frame, radians, drawn per particle: 0 gives straight
  // paths, a few hundredths gently curved ones.
  double max_turn = 0.0;
  // Accelerating flow: every particle's speed grows by this fraction from one frame to the
  // next (negative: slows down). 0 keeps the speeds.
  double acceleration = 0.0;
  // Chance that a particle is not detected in a frame; with miss_run 1 a particle is never
  // missed in two frames in a row, so its track has gaps of one frame at most.
  double miss_probability = 0.0;
  // Runs of missed detections: a miss lasts 1 to miss_run frames (drawn per miss), and the
  // frame after a run is detected. 1 draws no further random numbers, so such a recording
  // is the same as before the option existed.
  std::int32_t miss_run = 1;
  // Detected positions are off by up to this many pixels in x and in y (uniform).
  double noise = 0.0;
  // Detected positions are off in x and in y by Gaussian noise of this standard deviation
  // (pixels), on top of the uniform noise. 0 draws no random numbers for it.
  double noise_sd = 0.0;
  // Brownian motion: every frame each coordinate takes a Gaussian step of standard
  // deviation sqrt(2 D) pixels, on top of the particle's own motion (with --speed 0 0 the
  // motion is purely diffusive). D in pixels squared per frame; 0 draws no random numbers.
  double diffusion = 0.0;
  // A uniform drift added to every particle's step, pixels per frame along +x and +y.
  double drift_x = 0.0, drift_y = 0.0;
  // Velocities of an Ornstein-Uhlenbeck process in place of the speed and heading: each
  // component has the standard deviation ou_sd (pixels per frame) and the exponential
  // autocorrelation exp(-lag / ou_time) (ou_time: the integral time, frames). The step from
  // one frame to the next is the mean of the velocities at both (so a velocity is the
  // derivative of a path through the positions). 0 draws no random numbers.
  double ou_time = 0.0, ou_sd = 0.0;
  // Pixel locking: a detected coordinate is drawn towards the nearest pixel centre (k + 0.5)
  // by lock / (2 pi) sin(2 pi (x - 0.5)): 0 leaves it, 1 makes the centres attract
  // positions as a centroid over a few pixels does. Applied after the noise.
  double lock = 0.0;
  // A flow moving every particle (see flows.h), scaled by the field and the speed range;
  // turn and acceleration are then unused, and particles that leave the field are
  // replaced by new ones anywhere in it (they come into the light sheet).
  Flow flow = Flow::None;
  double flow_period = 100.0;  // frames, of the oscillating flow
  // Crowding: the particle count changes linearly to crowding x particles at mid-run and
  // back to particles at the last frame (above 1: a crowded middle stretch). 1: the
  // same count in every frame.
  double crowding = 1.0;
  // Clutter: centroids per frame that belong to no particle (reflections, noise spots),
  // anywhere in the field; their particle number is 0. 0 draws no random numbers for
  // them, so a recording without clutter is the same as before the option existed.
  std::int32_t clutter = 0;
  std::int32_t columns = 6;     // centroid list layout: 5 or 6 values per line
  double particle_area = 20.0;  // pixels covered by one particle image (area table)
  std::uint32_t seed = 1;
};

struct Centroid {
  std::int32_t frame;     // 1..frames
  double x, y;            // pixels, inside the field (written with 3 decimals)
  std::int32_t particle;  // the particle it belongs to, numbered from 1 as they appear
  // the true motion at the true position (flows only): pixels per frame and per frame
  // squared
  double u = 0.0, v = 0.0, ax = 0.0, ay = 0.0;
};

struct Recording {
  Options options;
  // Ordered by frame; within a frame in image scan order (y, then x), as a detector
  // reports them.
  std::vector<Centroid> centroids;
  std::vector<std::int32_t> count;  // centroids per frame; entry f for frame f, entry 0 unused
  std::int32_t particle_count = 0;  // particles that appeared during the recording
};

// Throws std::invalid_argument for options that describe no recording (negative counts,
// an empty field, speeds out of order, a layout other than 5 or 6 columns).
Recording generate(const Options& options);

// The centroid list: a header line, then one line per centroid: label (running number),
// area (pixels), x, y, [particle number,] frame.
std::string centroid_list_text(const Recording& rec);

// The truth of the centroid list: a header line, then one line per data line of the
// centroid list, in the same order, holding the particle the centroid belongs to, or 0
// for clutter. Line k of this file answers for line k of the centroid list.
std::string truth_text(const Recording& rec);

// The true motion of the centroid list (recordings of a flow): a header line, then one
// comma-separated line per data line of the centroid list, in the same order:
// u_mps,v_mps,ax_mps2,ay_mps2 along +x and +y of the list's coordinates at the given
// pixel size (metres) and time between frames (seconds); empty fields for clutter.
std::string truth_velocities_text(const Recording& rec, double pixel_size, double time_between_frames);

// The per-frame area table: a header line, then Slice, Count (the centroids of the
// frame), Total Area, Average Size, Area Fraction (percent) for every frame.
std::string area_table_text(const Recording& rec);

// The run parameter file, value by value. Names are those of the program's parameters;
// a value is kept as the text written to the file.
class ParameterFile {
 public:
  // The values of the parameter template (trajid --init).
  ParameterFile();
  // Values that suit the recording: its window and field, the given pixel size (metres)
  // and time between frames (seconds), capacities that hold it, a search velocity range
  // that covers its speeds, the velocity class files on and debugging off.
  static ParameterFile for_recording(const Recording& rec, double pixel_size = 1e-4, double time_between_frames = 1e-3);

  // Throws std::invalid_argument for a name that is not a parameter.
  void set(std::string_view name, std::string value);
  const std::string& get(std::string_view name) const;

  // The 43 lines. Comment lines say what the value lines of their group hold, and every
  // value line ends in a remark naming its values.
  std::string text() const;

  // Every parameter name, in file order.
  static std::vector<std::string> names();

 private:
  std::vector<std::string> values_;
};

// Creates root/work (empty) and root/trajectory_identification/{input, output,
// output/MTrackJ, output/debugging}, and writes the three input files. Existing files
// of the same names are replaced; nothing else is removed. Throws std::runtime_error
// when a file cannot be written.
void write_run_directory(const std::string& root, const Recording& rec, const ParameterFile& params);

// Writes truth_text(rec) to root/truth.txt, beside the run directory's two directories
// (the run reads nothing there). Throws std::runtime_error when it cannot be written.
void write_truth(const std::string& root, const Recording& rec);

// Writes truth_velocities_text to root/truth_velocities.txt.
void write_truth_velocities(const std::string& root, const Recording& rec, double pixel_size,
                            double time_between_frames);

// A number in plain decimal notation with no trailing zeros ("0.064", "5", "-0.25").
std::string decimal(double v);

}  // namespace trajid::recording
