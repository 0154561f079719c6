#include "driver/analysis_thread.h"

#include <algorithm>
#include <limits>

namespace trajid {

AnalysisThread::AnalysisThread(RealTrajectoryStore& reals, std::int32_t max_traj_length,
                               RealTrajectoryConsumer& downstream, std::size_t capacity)
    : reals_(reals),
      max_traj_length_(max_traj_length > 0 ? max_traj_length : 0),
      downstream_(downstream),
      ring_(capacity > 0 ? capacity : 1) {
  keep_room_for_next();
  worker_ = std::thread([this] { work(); });
}

AnalysisThread::~AnalysisThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  queued_.notify_one();
  worker_.join();
}

void AnalysisThread::accept(const RealTrajectoryStore&, std::int32_t traj_no) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    progress_.wait(lock, [this] { return error_ || count_ < ring_.size(); });
    throw_if_failed();
    ring_[(head_ + count_) % ring_.size()] = traj_no;
    ++count_;
  }
  queued_.notify_one();
  keep_room_for_next();
}

void AnalysisThread::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  wait_idle(lock);
  throw_if_failed();
}

void AnalysisThread::wait_idle(std::unique_lock<std::mutex>& lock) {
  progress_.wait(lock, [this] { return error_ || (count_ == 0 && !busy_); });
}

void AnalysisThread::throw_if_failed() {
  if (error_) std::rethrow_exception(error_);
}

// The next accepted trajectory may add up to max_traj_length_ imaginary points; their
// rows must exist before it is accepted, so that the store's vectors never move while the
// worker reads them. The store doubles while the worker happens to be idle once it is
// half full, and waits for the worker only when it is full.
void AnalysisThread::keep_room_for_next() {
  ImaginaryStore& imaginary = reals_.permanent_imaginary;
  const std::int64_t needed = -static_cast<std::int64_t>(reals_.real_imag_counter) + max_traj_length_;
  const auto size = static_cast<std::int64_t>(imaginary.x.size());
  if (2 * needed < size) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (needed < size) {
    if (error_ || count_ != 0 || busy_) return;  // room enough until the worker is idle
  } else {
    wait_idle(lock);
    throw_if_failed();
  }
  const std::int64_t rows = std::min<std::int64_t>(std::max(needed, size), std::numeric_limits<std::int32_t>::max());
  imaginary.ensure(static_cast<std::int32_t>(-rows));
}

void AnalysisThread::work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return count_ > 0 || closing_; });
    if (count_ == 0 || error_) return;  // closing with nothing left, or failed
    const std::int32_t traj_no = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    --count_;
    busy_ = true;
    lock.unlock();
    std::exception_ptr failure;
    try {
      downstream_.accept(reals_, traj_no);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    busy_ = false;
    if (failure) error_ = failure;
    progress_.notify_one();
    if (error_) return;
  }
}

}  // namespace trajid
