// The PNG reader on any bytes: the first byte chooses the channel (gray, 1, 2, 3), the rest
// is the file. A file refused must be refused with a short message; a frame read must hold
// width x height values. The frame limit is lowered to 2^20 pixels so that every input
// stays quick.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "detection/png_file.h"
#include "fuzz_support.h"

namespace {

std::string g_path;

void remove_file() {
  std::error_code ec;
  std::filesystem::remove(g_path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm/trajid_fuzz_png_" : "/tmp/trajid_fuzz_png_") +
           std::to_string(getpid()) + ".png";
  std::atexit(remove_file);
  setenv("TRAJID_MAX_FRAME_PIXELS", "1048576", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char* channels[] = {"gray", "1", "2", "3"};
  const trajid::detection::Channel channel = trajid::detection::parse_channel(channels[data[0] & 3]);
  std::ofstream(g_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  trajid::detection::Image image;
  try {
    trajid::detection::read_png(g_path, channel, image, "frame.png (frame 1)");
  } catch (const trajid::detection::ImageError& e) {
    trajid::fuzz::check_message(e.what());
    return 0;
  }
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    std::abort();
  return 0;
}
