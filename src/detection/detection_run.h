#pragma once
// Detection over a whole recording, in two passes over the source:
//   prepare_detector  the detector the options name (kDetectors), prepared on the
//                     recording: what it measures before the first frame (the gaussian
//                     detector: the background, the noise, the diameter, the threshold)
//   detect_frames     every frame: read in order, detected in parallel by the detector's
//                     workers, handed to the sink in frame order (oneTBB
//                     parallel_pipeline, a few frames in flight), so memory holds what the
//                     detector keeps and a few frames
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "detection/detector.h"
#include "detection/image_source.h"

namespace trajid::detection {

// Throws std::invalid_argument for a detector that does not exist, and what the
// detector's preparation throws.
std::unique_ptr<Detector> prepare_detector(ImageSource& source, const DetectionOptions& options);

// Receives the particles of each frame (from 1), in frame order.
using DetectionSink = std::function<void(std::int32_t frame, const std::vector<Particle>& particles)>;
// Told of every frame handed to the sink: frames done, frames in all.
using DetectionProgress = std::function<void(std::int32_t done, std::int32_t total)>;

// threads: 0 for every core.
void detect_frames(ImageSource& source, const Detector& detector, std::int32_t threads, const DetectionSink& sink,
                   const DetectionProgress& progress);

// Both passes.
std::unique_ptr<Detector> detect_recording(ImageSource& source, const DetectionOptions& options,
                                           const DetectionSink& sink, const DetectionProgress& progress);

}  // namespace trajid::detection
