// The TIFF reader on any bytes: the first byte chooses the channel (gray, 1, 2, 3), the rest
// is the file. The stack is opened and some of its frames read, in order and then back to
// the first, as the detection reads them. A file refused must be refused with a short
// message; a frame read must have the stack's size. The frame limit is lowered to 2^20
// pixels so that every input stays quick.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "detection/tiff_stack.h"
#include "fuzz_support.h"

namespace {

std::string g_path;

void remove_file() {
  std::error_code ec;
  std::filesystem::remove(g_path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm/trajid_fuzz_tiff_" : "/tmp/trajid_fuzz_tiff_") +
           std::to_string(getpid()) + ".tif";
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
  try {
    trajid::detection::TiffStack stack(g_path, channel);
    trajid::fuzz::check_message(stack.description());
    const std::int32_t frames = stack.frames();
    if (frames < 1 || frames > stack.pages() || stack.width() < 1 || stack.height() < 1) std::abort();
    trajid::detection::Image image;
    for (const std::int32_t i : {0, 1, 2, frames - 1, 0}) {
      if (i >= frames) continue;
      try {
        stack.read(i, image);
      } catch (const trajid::detection::ImageError& e) {
        trajid::fuzz::check_message(e.what());
        continue;
      }
      if (image.width != stack.width() || image.height != stack.height() ||
          image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        std::abort();
    }
  } catch (const trajid::detection::ImageError& e) {
    trajid::fuzz::check_message(e.what());
  }
  return 0;
}
