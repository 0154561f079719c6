#include "detection/png_file.h"

#include <png.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/paths.h"
#include "detection/frame_limit.h"
#include "detection/image_file.h"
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

// What decode_png is given and fills. It lives in the caller, so that nothing with a
// destructor lives in the frames libpng may leave by longjmp.
struct Decoding {
  Channel channel;
  std::uint64_t max_pixels = 0;
  Image* out = nullptr;
  std::int32_t width = 0, height = 0;
  // one row, or every row of an interlaced image, as libpng hands them over; left
  // uninitialised, as out's pixels are grown row by row, so that no memory is touched
  // before the file's data arrives
  std::unique_ptr<unsigned char[]> rows;
  std::string refusal;  // why the image cannot be taken, learnt from its header
};

// The layout of the rows libpng hands over after read_update_info.
SampleLayout row_layout(png_structp png, png_infop info) {
  SampleLayout l;
  l.bits = png_get_bit_depth(png, info);
  l.samples = png_get_channels(png, info);
  l.colour_samples = l.samples >= 3 ? 3 : 1;
  l.sample_stride = static_cast<std::size_t>(l.bits / 8);
  l.pixel_stride = l.sample_stride * static_cast<std::size_t>(l.samples);
  return l;
}

// Decides from the header alone whether the image can be taken, and makes room for it.
// Sets d->refusal when it cannot; returns the layout of its rows.
SampleLayout prepare(png_structp png, png_infop info, bool interlaced, Decoding* d) {
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const SampleLayout layout = row_layout(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  d->refusal = unsupported_layout(layout, d->channel);
  if (d->refusal.empty() && (width > 1 << 20 || height > 1 << 20))
    d->refusal = "image size " + std::to_string(width) + " x " + std::to_string(height) + " not usable";
  if (d->refusal.empty())
    d->refusal =
        frame_size_refusal(width, height, saturating_product({row_bytes, interlaced ? height : 1}), d->max_pixels);
  if (!d->refusal.empty()) return layout;
  d->width = static_cast<std::int32_t>(width);
  d->height = static_cast<std::int32_t>(height);
  try {
    d->rows = std::make_unique_for_overwrite<unsigned char[]>(interlaced ? row_bytes * height : row_bytes);
    d->out->resize(0, 0);
    d->out->pixels.reserve(static_cast<std::size_t>(width) * height);
    d->out->sample_type = sample_type(layout);
  } catch (const std::bad_alloc&) {
    d->refusal = "not enough memory for a frame of " + std::to_string(width) + " x " + std::to_string(height);
  }
  return layout;
}

// Appends the grey values of one row to the image being read.
void add_row(const unsigned char* row, const SampleLayout& layout, Decoding* d) {
  std::vector<float>& pixels = d->out->pixels;
  const std::size_t at = pixels.size();
  pixels.resize(at + static_cast<std::size_t>(d->width));
  convert_row(row, layout, d->channel, d->width, pixels.data() + at);
}

// Reads the image into d->out, row by row unless it is interlaced (then all its rows
// first), after its header is checked: nothing is allocated for an image refused. The
// image has its size only once every row is read.
bool decode_png(std::FILE* file, PngState* state, Decoding* d) {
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
  const int passes = png_set_interlace_handling(png);
  const bool interlaced = passes > 1;
  png_read_update_info(png, info);
  const SampleLayout layout = prepare(png, info, interlaced, d);
  if (!d->refusal.empty()) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  if (interlaced) {
    for (int pass = 0; pass < passes; ++pass)
      for (std::int32_t y = 0; y < d->height; ++y)
        png_read_row(png, d->rows.get() + static_cast<std::size_t>(y) * row_bytes, nullptr);
    for (std::int32_t y = 0; y < d->height; ++y)
      add_row(d->rows.get() + static_cast<std::size_t>(y) * row_bytes, layout, d);
  } else {
    for (std::int32_t y = 0; y < d->height; ++y) {
      png_read_row(png, d->rows.get(), nullptr);
      add_row(d->rows.get(), layout, d);
    }
  }
  png_read_end(png, nullptr);
  d->out->width = d->width;
  d->out->height = d->height;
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
  unsigned char head[8] = {};
  return read_file_head(path, head, 8) && png_sig_cmp(head, 0, 8) == 0;
}

void read_png(const std::string& path, Channel channel, Image& out, const std::string& where) {
  Decoding d{channel, max_frame_pixels(), &out, 0, 0, {}, {}};
  const int fd = open_image_file(path, where);
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    throw ImageError(where + ": cannot open: " + std::strerror(error));
  }
  PngState state;
  const bool ok = decode_png(file, &state, &d);
  std::fclose(file);
  if (!d.refusal.empty()) throw ImageError(where + ": " + d.refusal);
  if (!ok) throw ImageError(where + ": not a readable PNG image: " + printable_name(state.message));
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
