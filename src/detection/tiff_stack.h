#pragma once
// A TIFF file as a stack of frames: every page is a frame, 8- or 16-bit integers or 32-bit
// float, grey or RGB, either byte order, striped or tiled, any compression libtiff reads
// (BigTIFF too). A file written by ImageJ is read by its description: a hyperstack keeps
// its pages in channel, slice, frame order, and the frames are taken at the first slice in
// the chosen channel (gray: channel 1); a stack with slices but no frames is a stack of
// slices, each taken as a frame. Pages are read one at a time, every page checked against
// the frame limit (frame_limit.h) before anything is allocated for it. A file whose chain
// of pages breaks off (cut short, or damaged) is refused, naming the first frame lost.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "detection/image_source.h"
#include "detection/samples.h"

struct tiff;

namespace trajid::detection {

// True when the file starts as a TIFF does (either byte order, classic or BigTIFF).
bool looks_like_tiff(const std::string& path);

// The open file under a TiffStack: its descriptor, the read position libtiff keeps, and the
// block of the file last read for libtiff's small reads.
struct TiffFile {
  int fd = -1;
  std::uint64_t size = 0, position = 0;
  std::uint64_t block_start = 0;
  std::vector<char> block;
  TiffFile() = default;
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  ~TiffFile();
  // n bytes at offset `at` into out, fewer at the end of the file; -1 on an error.
  std::int64_t pread_all(char* out, std::uint64_t n, std::uint64_t at) const;
};

class TiffStack : public ImageSource {
 public:
  // Opens the file, counts its pages and checks the first. Throws ImageError.
  TiffStack(const std::string& path, Channel channel);
  TiffStack(const TiffStack&) = delete;
  TiffStack& operator=(const TiffStack&) = delete;

  std::int32_t width() const override { return width_; }
  std::int32_t height() const override { return height_; }
  std::int32_t frames() const override { return frames_; }
  void read(std::int32_t index, Image& out) override;
  std::string description() const override;
  std::int32_t pages() const { return pages_; }

 private:
  [[noreturn]] void fail(std::int64_t index, const std::string& why) const;
  [[noreturn]] void fail_at_page(std::int64_t index, std::int64_t page, const std::string& why) const;
  void read_imagej_layout(const std::string& cut_short);
  void check_page(std::int32_t index, const std::string& unsupported, const SampleLayout& samples,
                  std::uint64_t decoded_bytes) const;
  void go_to_page(std::int32_t page, std::int32_t index);

  std::string path_;
  std::string name_;  // the path as messages show it
  Channel channel_;
  std::uint64_t max_pixels_ = 0;
  std::string sample_type_;  // of the first page: every page must have it
  struct Closer {
    void operator()(struct tiff* t) const;
  };
  std::unique_ptr<TiffFile> file_;  // closed after tif_
  std::unique_ptr<struct tiff, Closer> tif_;
  std::int32_t width_ = 0, height_ = 0, frames_ = 0, pages_ = 0;
  std::int32_t first_page_ = 0, page_stride_ = 1;  // frame i is page first + i * stride
  std::int32_t current_page_ = 0;
  std::string imagej_;  // what was taken from an ImageJ description, for the console
  // the page's samples as decoded; left uninitialised, so that no memory is touched before
  // the file's data arrives
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t buffer_size_ = 0;
  std::vector<std::uint64_t> offsets_;  // of each page's directory in the file once known, else 0
};

}  // namespace trajid::detection
