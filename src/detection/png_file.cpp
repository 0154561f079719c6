#include "detection/png_file.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "detection/samples.h"

namespace trajid::detection {

namespace {

// libpng leaves a failing call by longjmp: the functions it may leave hold no object with
// a destructor, and the message is kept here.
struct PngState {
  char message[256] = "unreadable data";
};

void on_png_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

struct Decoded {
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, channels = 0;
  std::vector<unsigned char> pixels;
  std::vector<png_bytep> rows;
};

// Reads the whole image, expanded to 8 or 16 bits per sample in host byte order.
bool decode_png(std::FILE* file, PngState* state, Decoded* d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const int colour_type = png_get_color_type(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_bit_depth(png, info) == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  d->width = png_get_image_width(png, info);
  d->height = png_get_image_height(png, info);
  d->bit_depth = png_get_bit_depth(png, info);
  d->channels = png_get_channels(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  d->pixels.resize(row_bytes * d->height);
  d->rows.resize(d->height);
  for (png_uint_32 y = 0; y < d->height; ++y) d->rows[y] = d->pixels.data() + y * row_bytes;
  png_read_image(png, d->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool encode_png(std::FILE* file, PngState* state, png_uint_32 width, png_uint_32 height, png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, on_png_error, on_png_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool looks_like_png(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[8] = {};
  if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
  return png_sig_cmp(head, 0, 8) == 0;
}

void read_png(const std::string& path, Channel channel, Image& out, const std::string& where) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw ImageError(where + ": cannot open: " + std::strerror(errno));
  PngState state;
  Decoded d;
  const bool ok = decode_png(file, &state, &d);
  std::fclose(file);
  if (!ok) throw ImageError(where + ": not a readable PNG image: " + state.message);
  if (d.width > 1 << 20 || d.height > 1 << 20) throw ImageError(where + ": image too large");
  SampleLayout layout;
  layout.bits = d.bit_depth;
  layout.samples = d.channels;
  layout.colour_samples = d.channels >= 3 ? 3 : 1;
  layout.sample_stride = static_cast<std::size_t>(d.bit_depth / 8);
  layout.pixel_stride = layout.sample_stride * static_cast<std::size_t>(d.channels);
  const std::string why = unsupported_layout(layout, channel);
  if (!why.empty()) throw ImageError(where + ": " + why);
  out.resize(static_cast<std::int32_t>(d.width), static_cast<std::int32_t>(d.height));
  for (std::int32_t y = 0; y < out.height; ++y)
    convert_row(d.rows[static_cast<std::size_t>(y)], layout, channel, out.width, out.row(y));
}

void write_png_rgb(const std::string& path, std::int32_t width, std::int32_t height,
                   const std::vector<unsigned char>& rgb) {
  if (width < 1 || height < 1 || rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
    throw std::runtime_error(path + ": no picture to write");
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(rgb.data() + y * static_cast<std::size_t>(width) * 3);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error(path + ": cannot write: " + std::strerror(errno));
  PngState state;
  const bool ok =
      encode_png(file, &state, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), rows.data());
  const bool closed = std::fclose(file) == 0;
  if (!ok || !closed) throw std::runtime_error(path + ": cannot write: " + (ok ? "write error" : state.message));
}

}  // namespace trajid::detection
