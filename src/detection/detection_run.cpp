/*
 * Runs a prepared detector over every frame of a source through a three-stage TBB pipeline: frames
 * are read one at a time in order, detected in parallel by one FrameWorker per thread, and handed
 * to the sink in frame order. Jobs hold each frame and its particles and are recycled through an
 * idle list. prepare_detector must come before detect_frames; detect_recording does both and
 * returns the detector.
 */
#include "detection/detection_run.h"

#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "common/interrupt.h"

namespace trajid::detection {

namespace {

struct Job {
  std::int32_t index = 0;
  Image frame;
  std::vector<Particle> particles;
};

}  // namespace

std::unique_ptr<Detector> prepare_detector(ImageSource& source, const DetectionOptions& options) {
  const DetectorKind& kind = detector_kind(options.detector);
  // Checked here so a negative count fails before the detector does any preparing work.
  if (options.threads < 0) throw std::invalid_argument("the thread count must be from 0");
  return kind.prepare(source, options);
}

void detect_frames(ImageSource& source, const Detector& detector, std::int32_t threads, const DetectionSink& sink,
                   const DetectionProgress& progress) {
  // A thread count of 0 means TBB's default concurrency.
  if (threads <= 0) threads = tbb::info::default_concurrency();
  const std::int32_t total = source.frames();
  // With 4 threads this makes 8 jobs. The pipeline keeps at most this many frames in flight, and
  // deliver puts each job back on idle before its token is released, so read never finds idle
  // empty.
  const std::size_t tokens = static_cast<std::size_t>(std::max(2, 2 * threads));
  std::vector<std::unique_ptr<Job>> jobs(tokens);
  std::vector<Job*> idle;
  for (auto& j : jobs) idle.push_back((j = std::make_unique<Job>()).get());
  std::mutex idle_lock;
  // Each pipeline thread creates its own worker on first use and reuses it for every later frame
  // it detects.
  tbb::enumerable_thread_specific<std::unique_ptr<FrameWorker>> workers([&detector] { return detector.worker(); });
  std::int32_t next = 0, done = 0;
  // read runs serially, so next needs no lock; idle_lock exists because deliver can return jobs
  // while read takes one.
  auto read = [&](tbb::flow_control& control) -> Job* {
    if (next == total) {
      control.stop();
      return nullptr;
    }
    check_interrupt();
    Job* job;
    {
      const std::lock_guard<std::mutex> hold(idle_lock);
      job = idle.back();
      idle.pop_back();
    }
    job->index = next++;
    source.read(job->index, job->frame);
    return job;
  };
  auto detect = [&](Job* job) -> Job* {
    workers.local()->detect(job->frame, job->particles);
    return job;
  };
  auto deliver = [&](Job* job) {
    // deliver is serial and in order, so sink and progress see frames 1..total one at a time, in
    // sequence.
    sink(job->index + 1, job->particles);
    if (progress) progress(++done, total);
    const std::lock_guard<std::mutex> hold(idle_lock);
    idle.push_back(job);
  };
  // The arena caps the pipeline at `threads` workers.
  tbb::task_arena arena(threads);
  arena.execute([&] {
    tbb::parallel_pipeline(tokens, tbb::make_filter<void, Job*>(tbb::filter_mode::serial_in_order, read) &
                                       tbb::make_filter<Job*, Job*>(tbb::filter_mode::parallel, detect) &
                                       tbb::make_filter<Job*, void>(tbb::filter_mode::serial_in_order, deliver));
  });
}

std::unique_ptr<Detector> detect_recording(ImageSource& source, const DetectionOptions& options,
                                           const DetectionSink& sink, const DetectionProgress& progress) {
  std::unique_ptr<Detector> detector = prepare_detector(source, options);
  detect_frames(source, *detector, options.threads, sink, progress);
  return detector;
}

}  // namespace trajid::detection
