/*
 * Runs detection over an image source and streams each frame's detections into the centroid list
 * through a buffered file. Along the way it keeps per-frame counts and areas for the area table,
 * and x, y and frame columns for fitting. The constructor opens the source, checks the preview
 * frame and prepares the detector. detect must run before area_table, centroids and report give
 * anything, since they read what its callback filled. The fitting columns stop growing at the
 * first frame whose detections would pass kFitDetections, so they hold whole frames only.
 */
#include "setup/image_conversion.h"

#include <stdexcept>

#include "detection/detections_csv.h"
#include "detection/preview.h"
#include "setup/detection_table.h"

namespace trajid {

namespace {

// The buffer is written out once it reaches 1 MiB, bounding memory however many detections a frame
// yields.
constexpr std::size_t kFlushBytes = 1 << 20;

// A text file written in large pieces.
class TextFile {
 public:
  explicit TextFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
  }
  // A file left open after a throw is closed here without reporting write errors; only close
  // reports them.
  ~TextFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  std::string& buffer() { return buffer_; }
  void flush_if_full() {
    if (buffer_.size() >= kFlushBytes) flush();
  }
  // After close, file_ is null, so the destructor skips it; a failing flush throws before fclose
  // and leaves the closing to the destructor.
  void close() {
    flush();
    const int status = std::fclose(file_);
    file_ = nullptr;
    if (status != 0) throw std::runtime_error("cannot write " + path_);
  }

 private:
  void flush() {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      throw std::runtime_error("cannot write " + path_);
    buffer_.clear();
  }
  std::string path_;
  std::FILE* file_;
  std::string buffer_;
};

}  // namespace

ImageConversion::ImageConversion(const ImageRequest& request)
    : request_(request), source_(detection::open_image_source(request.source, request.channel)) {
  // The preview frame is checked before any detection runs, counting frames from 1.
  if (!request.preview.empty() && (request.preview_frame < 1 || request.preview_frame > source_->frames()))
    throw std::invalid_argument("--preview-frame: " + request.source + " has frames 1 to " +
                                std::to_string(source_->frames()));
  detector_ = detection::prepare_detector(*source_, request.options);
}

std::string ImageConversion::setup_report() const {
  std::string out = source_->description() + "\n";
  for (const std::string& line : detector_->describe()) out += line + "\n";
  return out;
}

void ImageConversion::detect(const std::string& centroid_list, const detection::DetectionProgress& progress) {
  TextFile list(centroid_list);
  const InputWriter& writer = detections_writer();
  writer.centroid_header(list.buffer());
  std::unique_ptr<detection::DetectionsCsv> table;
  if (!request_.detections_csv.empty()) table = std::make_unique<detection::DetectionsCsv>(request_.detections_csv);
  // There is one slot more than the frame count so frames index from 1; slot 0 stays 0.
  const auto frames = static_cast<std::size_t>(this->frames()) + 1;
  count_.assign(frames, 0);
  area_.assign(frames, 0);
  std::vector<detection::Particle> shown;
  detection::detect_frames(
      *source_, *detector_, request_.options.threads,
      [&](std::int32_t frame, const std::vector<detection::Particle>& particles) {
        // This is sticky: once a frame would take the columns past kFitDetections, no later frame
        // is added, even a smaller one. For example, with 3,999,990 held and 20 arriving,
        // fit_full_ becomes true and those 20 are skipped.
        fit_full_ = fit_full_ || static_cast<std::int64_t>(x_.size() + particles.size()) > kFitDetections;
        for (const detection::Particle& p : particles) {
          if (!fit_full_) {
            x_.push_back(static_cast<float>(p.x));
            y_.push_back(static_cast<float>(p.y));
            frame_.push_back(frame);
          }
          // The running number is pre-incremented, so labels start at 1 and match the data lines.
          writer.centroid_line(list.buffer(), {++detections_, p.x, p.y, frame, p.area, 0});
          area_.at(static_cast<std::size_t>(frame)) += p.area;
        }
        count_.at(static_cast<std::size_t>(frame)) += static_cast<std::int64_t>(particles.size());
        list.flush_if_full();
        if (table) table->write(frame, particles);
        if (frame == request_.preview_frame && !request_.preview.empty()) shown = particles;
      },
      progress);
  list.close();
  if (table) table->close();
  if (!request_.preview.empty()) {
    detection::Image frame;
    // The source counts frames from 0, the request from 1.
    source_->read(request_.preview_frame - 1, frame);
    detection::write_preview(request_.preview, frame, shown, diameter());
  }
}

std::string ImageConversion::area_table() const {
  // Computed in double so that width x height cannot overflow int32.
  const double field = static_cast<double>(width()) * height();
  const InputWriter& writer = detections_writer();
  std::string out;
  writer.area_header(out);
  for (std::size_t f = 1; f < count_.size(); ++f)
    writer.area_line(out, area_line(static_cast<std::int64_t>(f), count_[f], static_cast<double>(area_[f]), field));
  return out;
}

// The last line appears only when fitting was cut short; frame_.back() is then the last frame
// kept.
std::string ImageConversion::report() const {
  const double per_frame = static_cast<double>(detections()) / frames();
  char line[256];
  std::snprintf(line, sizeof line, "Detected %lld particles in %d frames of %d x %d pixels (%.1f a frame)\n",
                static_cast<long long>(detections()), frames(), width(), height(), per_frame);
  return std::string(line) +
         "Positions in ImageJ's convention: the centre of the first pixel at 0.5, y downwards as in the images;\n"
         "labels are the detections' running numbers from 1 (data line N of the centroid list" +
         (request_.detections_csv.empty() ? std::string(")") : ", and data row N of " + request_.detections_csv + ")") +
         ";\nthe area table's Total Area sums the detections' areas, its Area Fraction is over the frame's " +
         std::to_string(static_cast<std::int64_t>(width()) * height()) + " pixels.\n" +
         "MTrackJ tracks lie on the particles over the images when the run writes y as read: trajid --mdf-y-down.\n" +
         (fit_full_ ? "The search values are fitted to the first " + std::to_string(frame_.empty() ? 0 : frame_.back()) +
                          " frames (" + std::to_string(x_.size()) + " detections).\n"
                    : std::string());
}

}  // namespace trajid
