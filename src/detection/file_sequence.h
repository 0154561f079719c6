#pragma once
// A recording stored as one file per frame: the image files of a directory, or the files
// a glob(3) pattern matches, in natural order (frame2 before frame10). The files must be
// of one format of kImageFormats (all TIFF or all PNG, say), told by their extensions, one
// page each, all of one size and one pixel type (an 8-bit frame among 16-bit ones is
// refused: its values would not mean the same brightness).
//
// A directory may hold nothing but its frames: any other file (a PNG among TIFF files, a
// text file, a multi-page TIFF, a FIFO) is refused by name, and a pattern then picks the
// frames.
// Names starting with a dot and subdirectories are passed over.
#include <cstdint>
#include <string>
#include <vector>

#include "detection/image_formats.h"
#include "detection/image_source.h"

namespace trajid::detection {

class FileSequence : public ImageSource {
 public:
  // files: in frame order, at least one, of the format given, else of the format the
  // first one's name gives. Reads the first to learn the size. Throws ImageError.
  FileSequence(std::vector<std::string> files, std::string origin, Channel channel,
               const ImageFormat* format = nullptr);

  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }
  std::int32_t frames() const override { return static_cast<std::int32_t>(files_.size()); }
  void read(std::int32_t index, Image& out) override;
  std::string description() const override;

 private:
  std::vector<std::string> files_;
  std::string origin_;  // the directory or pattern
  Channel channel_;
  const ImageFormat* format_ = nullptr;
  std::int32_t width_ = 0, height_ = 0;
  std::string sample_type_;  // of the first frame: every frame must have it
};

// The frame files of a directory, in natural order. Throws ImageError for an empty
// directory or one with files of another kind.
std::vector<std::string> directory_frames(const std::string& directory);

// The files a glob(3) pattern matches, in natural order. Throws ImageError when it
// matches nothing or files of mixed kinds.
std::vector<std::string> pattern_frames(const std::string& pattern);

}  // namespace trajid::detection
