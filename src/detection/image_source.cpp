#include "detection/image_source.h"

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "detection/file_sequence.h"
#include "detection/png_file.h"
#include "detection/tiff_stack.h"

namespace trajid::detection {

std::unique_ptr<ImageSource> open_image_source(const std::string& source, Channel channel) {
  std::error_code ec;
  if (std::filesystem::is_directory(source, ec))
    return std::make_unique<FileSequence>(directory_frames(source), source, channel);
  if (std::filesystem::exists(source, ec)) {
    if (!std::filesystem::is_regular_file(source, ec))
      throw ImageError(printable_name(source) +
                       ": not a regular file (a FIFO, a device, a socket): images are read from files");
    if (looks_like_png(source))
      return std::make_unique<FileSequence>(std::vector<std::string>{source}, source, channel);
    if (looks_like_tiff(source)) return std::make_unique<TiffStack>(source, channel);
    throw ImageError(printable_name(source) + ": neither a TIFF nor a PNG file");
  }
  if (source.find_first_of("*?[") == std::string::npos)
    throw ImageError(printable_name(source) + ": no such file or directory");
  return std::make_unique<FileSequence>(pattern_frames(source), source, channel);
}

}  // namespace trajid::detection
