#pragma once
// The file formats a recording may be stored in, one row each: the name messages give it,
// the extensions that mark its files among the frames of a directory or pattern, the first
// bytes that mark a file named on its own, and how a file of it is read. open_image_source
// and FileSequence know the formats only through this table: a new format is a reader (one
// header and one source) and a row of kImageFormats.
#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "detection/channel.h"
#include "detection/image.h"
#include "detection/image_source.h"

namespace trajid::detection {

struct ImageFormat {
  std::string_view name;                       // "TIFF"
  std::array<std::string_view, 3> extensions;  // lower case, with the dot; the unused ones empty
  // True when the file starts as a file of the format does.
  bool (*recognise)(const std::string& path);
  // The one frame of a file among the frames of a directory or pattern, into out
  // (resized). Throws ImageError starting with where (the file and the frame).
  void (*read_frame)(const std::string& path, Channel channel, Image& out, const std::string& where);
  // A file named on its own that may hold many frames (a TIFF stack), opened as a
  // recording; null: a file of the format is one frame.
  std::unique_ptr<ImageSource> (*open_file)(const std::string& path, Channel channel);
};

extern const std::span<const ImageFormat> kImageFormats;

// The format a file's name gives by its extension, in any letter case; null: none.
const ImageFormat* format_by_name(const std::string& path);

// The format the file's first bytes show; null: none, or a file that cannot be read.
const ImageFormat* format_by_content(const std::string& path);

// Every format as a message offers them: "neither a TIFF nor a PNG", with the extensions
// "neither a TIFF (.tif, .tiff) nor a PNG (.png)" ("not a TIFF" when there is one).
std::string format_choices(bool with_extensions);

}  // namespace trajid::detection
