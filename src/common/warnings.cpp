/*
 * Each warning is kept in order and, when a stream is set, echoed and flushed at once.
 */
#include "common/warnings.h"

namespace trajid {

void Warnings::add(const std::string& message) {
  list_.push_back(message);
  if (stream_) {
    std::fprintf(stream_, "trajid: warning: %s\n", message.c_str());
    std::fflush(stream_);
  }
}

}  // namespace trajid
