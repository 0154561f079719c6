/*
 * Writes the detections table by appending rows to an in-memory buffer and passing the buffer to
 * the file in large writes. The constructor opens the file and buffers the header, write adds one
 * frame's rows, and close flushes the rest and reports any failure.
 */
#include "detection/detections_csv.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace trajid::detection {

namespace {
template <class T>
void append_number(std::string& out, T v) {
  char text[32];
  const auto r = std::to_chars(text, text + sizeof text, v);
  out.append(text, r.ptr);
}
}  // namespace

void append_detection_row(std::string& out, std::int32_t frame, const Particle& p) {
  append_number(out, frame);
  out += ',';
  append_number(out, p.x);
  out += ',';
  append_number(out, p.y);
  out += ',';
  append_number(out, p.mass);
  out += ',';
  append_number(out, p.area);
  out += '\n';
}

DetectionsCsv::DetectionsCsv(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
  if (file_ == nullptr) throw std::runtime_error(path + ": cannot create: " + std::strerror(errno));
  buffer_ = std::string(kDetectionsHeader) + "\n";
}

DetectionsCsv::~DetectionsCsv() {
  if (file_ != nullptr) std::fclose(file_);
}

void DetectionsCsv::write(std::int32_t frame, const std::vector<Particle>& particles) {
  for (const Particle& p : particles) append_detection_row(buffer_, frame, p);
  // Rows accumulate until the buffer passes 65536 bytes, so small frames share one fwrite;
  // whatever stays under the limit is written only by close.
  if (buffer_.size() > (1 << 16)) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      throw std::runtime_error(path_ + ": write error: " + std::strerror(errno));
    buffer_.clear();
  }
}

void DetectionsCsv::close() {
  if (file_ == nullptr) return;
  // The file is closed and file_ set to null before the error is thrown, so the destructor never
  // closes it a second time.
  const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_) == buffer_.size();
  buffer_.clear();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) throw std::runtime_error(path_ + ": write error");
}

}  // namespace trajid::detection
