/*
 * Renders the centroids of a generated recording into grey-value frames and writes them as one
 * multi-page TIFF or a folder of PNG files, plus a CSV of the true positions. render_frame builds
 * one frame in doubles: a tilted background, then a pixel-integrated Gaussian spot for each
 * centroid of that frame through add_spot, then optional noise whose variance grows with the grey
 * value. write_images checks the options first. It then renders, quantises and writes frames 1 to
 * frames one at a time. The TIFF handle is closed on the normal path and on the exception path
 * before the truth CSV is written.
 */
#include "tools/image_renderer.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace trajid::recording {

namespace {

// Standard normal cumulative distribution through erfc; the difference of two values gives the
// share of a Gaussian that falls inside one pixel.
double phi(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

// A standard normal number from two draws (Box-Muller), the same with every library.
double normal(std::mt19937& gen) {
  // Adding one and dividing by 2^32 + 1 keeps u1 strictly inside (0, 1), so log(u1) stays finite:
  // gen() = 0 gives 1 / 4294967297, not 0.
  const double u1 = (static_cast<double>(gen()) + 1.0) / 4294967297.0;
  const double u2 = static_cast<double>(gen()) / 4294967296.0;
  // Only the cosine branch is used, so each call takes two draws and returns one number; the
  // result depends only on mt19937, whose sequence the standard fixes.
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

void add_spot(std::vector<double>& img, std::int32_t w, std::int32_t h, double cx, double cy, double sigma,
              double peak) {
  // Pixels further than 4 sigma plus one pixel from the centre are skipped, and the window is
  // clipped to the image. Example: diameter 5 gives sigma 1.77 and reach 8.07, so a centre at x =
  // 10.3 covers columns 2 to 18.
  const double reach = 4.0 * sigma + 1.0;
  const auto x0 = std::max(0, static_cast<std::int32_t>(std::floor(cx - reach)));
  const auto x1 = std::min(w - 1, static_cast<std::int32_t>(std::floor(cx + reach)));
  const auto y0 = std::max(0, static_cast<std::int32_t>(std::floor(cy - reach)));
  const auto y1 = std::min(h - 1, static_cast<std::int32_t>(std::floor(cy + reach)));
  // The integral of a 2D Gaussian with this peak height, so the per-pixel shares below sum to the
  // whole spot.
  const double volume = peak * 2.0 * 3.14159265358979323846 * sigma * sigma;
  std::vector<double> fx;
  // The Gaussian separates into x and y factors, so each column's share is computed once and
  // reused for every row; pixel x spans [x, x + 1].
  for (std::int32_t x = x0; x <= x1; ++x) fx.push_back(phi((x + 1 - cx) / sigma) - phi((x - cx) / sigma));
  for (std::int32_t y = y0; y <= y1; ++y) {
    const double fy = volume * (phi((y + 1 - cy) / sigma) - phi((y - cy) / sigma));
    // Values are added rather than set, so overlapping spots sum.
    for (std::int32_t x = x0; x <= x1; ++x)
      img[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] +=
          fy * fx[static_cast<std::size_t>(x - x0)];
  }
}

// The negated comparisons also reject NaN.
void check(const ImageOptions& o) {
  if (!(o.diameter > 0.5 && o.diameter < 200.0)) throw std::invalid_argument("--spot-diameter must be above 0.5 pixel");
  if (!(o.noise_to_signal >= 0.0 && o.noise_to_signal < 10.0))
    throw std::invalid_argument("--nsr must be from 0 to 10");
  if (o.bits != 8 && o.bits != 16) throw std::invalid_argument("--bits must be 8 or 16");
}

std::vector<std::uint16_t> quantise(const std::vector<double>& v, std::int32_t bits) {
  // Rounds to the nearest value and clamps to the sample range, so negative noise becomes 0 and an
  // overflow saturates; for example, 70000.4 is stored as 65535 at 16 bits.
  const double top = bits == 8 ? 255.0 : 65535.0;
  std::vector<std::uint16_t> q(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) q[i] = static_cast<std::uint16_t>(std::clamp(std::round(v[i]), 0.0, top));
  return q;
}

// Each page is a single uncompressed strip of all h rows; TIFFWriteDirectory finishes the page, so
// the next call starts a new one.
void write_tiff_page(TIFF* t, const std::vector<std::uint16_t>& q, std::int32_t w, std::int32_t h, std::int32_t bits) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(bits));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(h));
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  bool ok;
  if (bits == 8) {
    // The values are already clamped to 255, so narrowing them to bytes loses nothing; an 8-bit
    // strip holds one byte per sample.
    std::vector<std::uint8_t> b(q.begin(), q.end());
    ok = TIFFWriteEncodedStrip(t, 0, b.data(), static_cast<tmsize_t>(b.size())) >= 0;
  } else {
    ok = TIFFWriteEncodedStrip(t, 0, const_cast<std::uint16_t*>(q.data()), static_cast<tmsize_t>(q.size() * 2)) >= 0;
  }
  if (!ok || !TIFFWriteDirectory(t)) throw std::runtime_error("cannot write a TIFF page");
}

void write_png_frame(const std::string& path, const std::vector<std::uint16_t>& q, std::int32_t w, std::int32_t h,
                     std::int32_t bits) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  // PNG_FORMAT_LINEAR_Y takes 16-bit samples; a row stride of 0 means the rows are packed, w
  // samples each.
  image.format = bits == 8 ? PNG_FORMAT_GRAY : PNG_FORMAT_LINEAR_Y;
  bool ok;
  if (bits == 8) {
    std::vector<std::uint8_t> b(q.begin(), q.end());
    ok = png_image_write_to_file(&image, path.c_str(), 0, b.data(), 0, nullptr) != 0;
  } else {
    ok = png_image_write_to_file(&image, path.c_str(), 0, q.data(), 0, nullptr) != 0;
  }
  if (!ok) throw std::runtime_error(path + ": cannot write: " + image.message);
}

// Without a precision, to_chars writes the shortest text that reads back as the same double.
void append(std::string& out, double v) {
  char text[32];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

}  // namespace

std::vector<double> render_frame(const Recording& rec, const ImageOptions& o, std::int32_t frame,
                                 std::uint32_t noise_seed) {
  const std::int32_t w = rec.options.width, h = rec.options.height;
  std::vector<double> img(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // Linear gradient: the x term spans about -0.125 to +0.125 and the y term -0.075 to +0.075. The
  // background therefore runs from about 0.8 b at the top left to 1.2 b at the bottom right; with
  // 16 bits and light spots, that is 1600 to 2400.
  const double b = o.background();
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      img[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
          b * (1.0 + 0.25 * ((x + 0.5) / w - 0.5) + 0.15 * ((y + 0.5) / h - 0.5));
  const double sigma = o.diameter / (2.0 * std::sqrt(2.0));
  // Dark spots are subtracted from a background that already contains 1.2 times the amplitude, so
  // they stay above zero before any noise is added.
  const double peak = o.dark ? -o.amplitude() : o.amplitude();
  // the centroids are ordered by frame
  const auto [first, last] = std::equal_range(rec.centroids.begin(), rec.centroids.end(), Centroid{frame, 0.0, 0.0, 0},
                                              [](const Centroid& a, const Centroid& b) { return a.frame < b.frame; });
  for (auto c = first; c != last; ++c) add_spot(img, w, h, c->x, c->y, sigma, peak);
  // Seed 0 means no noise.
  if (noise_seed == 0) return img;
  const double total = o.noise_to_signal * o.amplitude();
  // The total noise variance at the background, (nsr · amplitude)², is split into a constant read
  // half and a shot half proportional to the grey value. Example: 16 bits and nsr 0.05 give a
  // total of 50, read2 = 1250 and gain = 0.625. At the background of 2000, the variance is 2500
  // (sd 50); at a grey value of 3000, it is 3125.
  const double read2 = 0.5 * total * total, gain = 0.5 * total * total / b;
  std::mt19937 gen(noise_seed);
  // The shot term uses max(v, 0), so the variance never falls below the read part.
  for (double& v : img) v += std::sqrt(read2 + gain * std::max(v, 0.0)) * normal(gen);
  return img;
}

std::string write_images(const std::string& root, const Recording& rec, const ImageOptions& o) {
  // Runs before any directory or file is created, so options out of range leave nothing behind.
  check(o);
  namespace fs = std::filesystem;
  fs::create_directories(root);
  const std::int32_t w = rec.options.width, h = rec.options.height, frames = rec.options.frames;
  const std::string images = (fs::path(root) / (o.png ? "images" : "images.tif")).string();
  TIFF* tif = nullptr;
  if (o.png) {
    fs::create_directories(images);
  } else {
    // The size is computed in double to avoid overflowing int32. Above 3.5e9 bytes, "w8" opens a
    // BigTIFF, whose offsets are 64-bit. Example: 640 x 480 x 40 frames x 2 bytes is 24.6 MB, a
    // classic TIFF.
    const double bytes = static_cast<double>(w) * h * frames * (o.bits / 8);
    tif = TIFFOpen(images.c_str(), bytes > 3.5e9 ? "w8" : "w");
    if (tif == nullptr) throw std::runtime_error(images + ": cannot create");
  }
  try {
    for (std::int32_t f = 1; f <= frames; ++f) {
      // Each frame gets its own reproducible noise seed, seed · 7919 + f, which wraps in uint32
      // arithmetic.
      const auto q = quantise(render_frame(rec, o, f, o.seed * 7919u + static_cast<std::uint32_t>(f)), o.bits);
      if (tif != nullptr)
        write_tiff_page(tif, q, w, h, o.bits);
      else
        write_png_frame((fs::path(images) / ("frame" + std::to_string(f) + ".png")).string(), q, w, h, o.bits);
    }
  } catch (...) {
    // Closes the TIFF file before rethrowing.
    if (tif != nullptr) TIFFClose(tif);
    throw;
  }
  if (tif != nullptr) TIFFClose(tif);
  // The whole CSV is built in memory and written in binary mode, so lines end in "\n" on every
  // platform.
  std::string truth = "frame,x,y,particle\n";
  for (const Centroid& c : rec.centroids) {
    truth += std::to_string(c.frame) + ",";
    append(truth, c.x);
    truth += ",";
    append(truth, c.y);
    truth += "," + std::to_string(c.particle) + "\n";
  }
  std::ofstream out(fs::path(root) / "truth_positions.csv", std::ios::binary);
  out << truth;
  // flush reports a failed open or write through the stream state.
  if (!out.flush()) throw std::runtime_error(root + "/truth_positions.csv: cannot write");
  return images;
}

}  // namespace trajid::recording
