#pragma once
// PNG files: one frame read (grey, grey with alpha, RGB, RGBA or palette; 1 to 16 bits per
// sample), and an 8-bit RGB picture written (the preview).
#include <cstdint>
#include <string>
#include <vector>

#include "detection/channel.h"
#include "detection/image.h"

namespace trajid::detection {

// True when the file starts with the PNG signature.
bool looks_like_png(const std::string& path);

// Reads the file into out (resized). Throws ImageError starting with where (the file and
// the frame, as the caller names them).
void read_png(const std::string& path, Channel channel, Image& out, const std::string& where);

// Writes width x height pixels of red, green, blue bytes, row by row from the top.
// Throws std::runtime_error naming the file.
void write_png_rgb(const std::string& path, std::int32_t width, std::int32_t height,
                   const std::vector<unsigned char>& rgb);

}  // namespace trajid::detection
