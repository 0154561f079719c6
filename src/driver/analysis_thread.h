#pragma once
// A second thread for the work done on each accepted real trajectory (the fit, the
// analysis and the writing of its rows), so that the identification goes on meanwhile.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "data/run_data.h"

namespace trajid {

// Hands each accepted trajectory's number through a bounded queue to a worker thread,
// which passes it on to `downstream` in the order accepted. The store stays valid for the
// worker: trajectory rows are written once, before they are queued, and the permanent
// imaginary points are kept grown ahead of the identification by at least one longest
// trajectory, growing further only while the worker is idle.
//
// An error thrown downstream stops the worker; it is thrown again on the identification's
// thread by the next `accept` or by `finish`.
class AnalysisThread : public RealTrajectoryConsumer {
 public:
  AnalysisThread(RealTrajectoryStore& reals, std::int32_t max_traj_length, RealTrajectoryConsumer& downstream,
                 std::size_t capacity = 1024);
  AnalysisThread(const AnalysisThread&) = delete;
  AnalysisThread& operator=(const AnalysisThread&) = delete;
  // Lets the worker handle what is queued (unless it failed), then joins it.
  ~AnalysisThread() override;

  // Queues traj_no; waits while the queue is full.
  void accept(const RealTrajectoryStore& reals, std::int32_t traj_no) override;
  // Waits until every queued trajectory has been handled.
  void finish();

 private:
  void work();
  // With the lock held: waits until nothing is queued or being handled.
  void wait_idle(std::unique_lock<std::mutex>& lock);
  void throw_if_failed();
  void keep_room_for_next();

  RealTrajectoryStore& reals_;
  const std::int32_t max_traj_length_;
  RealTrajectoryConsumer& downstream_;

  std::mutex mutex_;
  std::condition_variable queued_;   // the worker waits for a trajectory or the end
  std::condition_variable progress_;  // the identification waits for room or for idleness
  std::vector<std::int32_t> ring_;
  std::size_t head_ = 0;   // the next trajectory to hand on
  std::size_t count_ = 0;  // trajectories queued
  bool busy_ = false;      // the worker is handling one
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread worker_;
};

}  // namespace trajid
