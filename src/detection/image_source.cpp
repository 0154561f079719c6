/*
 * Turns the source argument into a recording. A directory gives its frames, an existing file is
 * recognised by its first bytes, and any other name is taken as a pattern only when it holds a
 * wildcard character. A format with open_file opens the file as a stack; the others give a
 * one-frame sequence.
 */
#include "detection/image_source.h"

#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "detection/file_sequence.h"
#include "detection/image_formats.h"

namespace trajid::detection {

std::unique_ptr<ImageSource> open_image_source(const std::string& source, Channel channel) {
  std::error_code ec;
  // The error_code keeps these checks from throwing. A failed check counts as false and falls
  // through to the next case.
  if (std::filesystem::is_directory(source, ec))
    return std::make_unique<FileSequence>(directory_frames(source), source, channel);
  if (std::filesystem::exists(source, ec)) {
    if (!std::filesystem::is_regular_file(source, ec))
      throw ImageError(printable_name(source) +
                       ": not a regular file (a FIFO, a device, a socket): images are read from files");
    const ImageFormat* format = format_by_content(source);
    if (format == nullptr) throw ImageError(printable_name(source) + ": " + format_choices(false) + " file");
    if (format->open_file != nullptr) return format->open_file(source, channel);
    return std::make_unique<FileSequence>(std::vector<std::string>{source}, source, channel, format);
  }
  // A name without wildcards is reported as missing rather than read as a pattern that matches
  // nothing.
  if (source.find_first_of("*?[") == std::string::npos)
    throw ImageError(printable_name(source) + ": no such file or directory");
  return std::make_unique<FileSequence>(pattern_frames(source), source, channel);
}

}  // namespace trajid::detection
