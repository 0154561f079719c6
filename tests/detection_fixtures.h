#pragma once
// Image files for the tests of the detection, written with libtiff and libpng directly
// (never with the program's own code) into a scratch directory.
#include <png.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace trajid::test {

// A scratch directory, removed at destruction.
class ImageDir {
 public:
  ImageDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "trajid-images-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~ImageDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ImageDir(const ImageDir&) = delete;
  ImageDir& operator=(const ImageDir&) = delete;
  std::string path(const std::string& name) const { return (std::filesystem::path(root_) / name).string(); }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
};

struct TiffPage {
  std::uint32_t width = 4, height = 3;
  std::uint16_t bits = 16, samples = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t format = SAMPLEFORMAT_UINT;
  std::uint16_t compression = COMPRESSION_NONE;
  bool tiled = false;
  std::string description;            // ImageDescription, when not empty
  std::vector<std::uint32_t> values;  // width * height * samples, interleaved
};

// The value of sample s of pixel (x, y) on page p that the tests expect to read back.
inline std::uint32_t pattern_value(std::uint32_t p, std::uint32_t x, std::uint32_t y, std::uint32_t s,
                                   std::uint16_t bits) {
  const std::uint32_t v = 1000 * p + 100 * s + 10 * y + x + 1;
  return bits == 8 ? v % 251 : v;
}

inline TiffPage pattern_page(std::uint32_t p, std::uint16_t bits, std::uint16_t samples = 1) {
  TiffPage page;
  page.bits = bits;
  page.samples = samples;
  page.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  for (std::uint32_t y = 0; y < page.height; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x)
      for (std::uint32_t s = 0; s < samples; ++s) page.values.push_back(pattern_value(p, x, y, s, bits));
  return page;
}

inline std::vector<unsigned char> page_bytes(const TiffPage& p) {
  std::vector<unsigned char> bytes;
  for (const std::uint32_t v : p.values) {
    if (p.bits <= 8) {
      bytes.push_back(static_cast<unsigned char>(v));
    } else if (p.bits == 32) {
      bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&v),
                   reinterpret_cast<const unsigned char*>(&v) + 4);
    } else {
      const auto u = static_cast<std::uint16_t>(v);
      bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&u),
                   reinterpret_cast<const unsigned char*>(&u) + 2);
    }
  }
  return bytes;
}

// Writes the pages; order 'l' (little-endian) or 'b' (big-endian).
inline void write_tiff(const std::string& path, const std::vector<TiffPage>& pages, char order = 'l') {
  const std::string mode = std::string("w") + order;
  TIFF* t = TIFFOpen(path.c_str(), mode.c_str());
  if (t == nullptr) throw std::runtime_error("cannot create " + path);
  for (const TiffPage& p : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, p.format);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, p.compression);
    if (!p.description.empty()) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, p.description.c_str());
    std::vector<unsigned char> bytes = page_bytes(p);
    const std::size_t pixel = static_cast<std::size_t>(p.samples) * (p.bits / 8);
    if (p.tiled) {
      TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
      TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
      for (std::uint32_t ty = 0; ty < p.height; ty += 16)
        for (std::uint32_t tx = 0; tx < p.width; tx += 16) {
          std::vector<unsigned char> tile(16 * 16 * pixel, 0);
          for (std::uint32_t y = ty; y < std::min(p.height, ty + 16); ++y)
            for (std::uint32_t x = tx; x < std::min(p.width, tx + 16); ++x)
              std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>((y * p.width + x) * pixel), pixel,
                          tile.begin() + static_cast<std::ptrdiff_t>(((y - ty) * 16 + (x - tx)) * pixel));
          TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
        }
    } else {
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);  // several strips
      const std::size_t row = p.width * pixel;
      for (std::uint32_t y = 0; y < p.height; ++y) TIFFWriteScanline(t, bytes.data() + y * row, y, 0);
    }
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

// A little-endian 8-bit stack laid out as ImageJ lays out its stacks: every directory
// first, then the pages' data (one strip each), so that a file cut short keeps all its
// directories and loses data. Page p holds the value p + 1 everywhere.
inline void write_directories_first_tiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                                         std::uint32_t pages) {
  std::vector<unsigned char> out;
  auto u16 = [&](std::uint32_t v) { out.push_back(v & 0xff), out.push_back((v >> 8) & 0xff); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
  const std::uint32_t entries = 9, ifd = 2 + entries * 12 + 4, size = width * height;
  out = {'I', 'I', 42, 0};
  u32(8);
  for (std::uint32_t p = 0; p < pages; ++p) {
    const std::uint32_t data = 8 + pages * ifd + p * size;
    u16(entries);
    const std::uint32_t tags[entries][3] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},
                                            {259, 3, 1},     {262, 3, 1},      {273, 4, data},
                                            {277, 3, 1},     {278, 4, height}, {279, 4, size}};
    for (const auto& t : tags) u16(t[0]), u16(t[1]), u32(1), u32(t[2]);
    u32(p + 1 < pages ? 8 + (p + 1) * ifd : 0);
  }
  for (std::uint32_t p = 0; p < pages; ++p) out.insert(out.end(), size, static_cast<unsigned char>(p + 1));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// A one-page 8-bit TIFF that declares width x height pixels and holds a few bytes of
// them: one strip, or (tile > 0) tiles of tile x tile pixels of which the first is written.
inline void write_tiff_declaring(const std::string& path, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t tile = 0) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) throw std::runtime_error("cannot create " + path);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  std::vector<unsigned char> some(64, 7);
  if (tile > 0) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(t, TIFFTAG_TILELENGTH, tile);
    TIFFWriteRawTile(t, 0, some.data(), static_cast<tmsize_t>(some.size()));
  } else {
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFWriteRawStrip(t, 0, some.data(), static_cast<tmsize_t>(some.size()));
  }
  TIFFWriteDirectory(t);
  TIFFClose(t);
}

// Cuts a file written by write_tiff inside the directory of page `page` (from 0), which
// libtiff writes after the page's data: the pages before it stay whole.
inline void cut_in_directory(const std::string& path, std::uint32_t page) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr || !TIFFSetDirectory(t, static_cast<tdir_t>(page))) throw std::runtime_error("no page to cut");
  const std::uint64_t at = TIFFCurrentDirOffset(t);
  TIFFClose(t);
  std::filesystem::resize_file(path, at + 6);
}

// An 8-bit grey PNG that declares width x height pixels and holds the compressed bytes of a
// few of them, written byte by byte.
inline void write_png_declaring(const std::string& path, std::uint32_t width, std::uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  auto u32 = [](std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
  };
  auto chunk = [&](const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    u32(out, static_cast<std::uint32_t>(data.size()));
    out += body;
    u32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
  };
  std::string header;
  u32(header, width);
  u32(header, height);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, not interlaced
  chunk("IHDR", header);
  const std::string rows(100, '\0');
  std::string packed(compressBound(static_cast<uLong>(rows.size())), '\0');
  uLongf size = static_cast<uLongf>(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  packed.resize(size);
  chunk("IDAT", packed);
  chunk("IEND", "");
  std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Writes a PNG: channels 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA), values interleaved.
inline void write_png(const std::string& path, std::uint32_t width, std::uint32_t height, int bits, int channels,
                      const std::vector<std::uint32_t>& values) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  const png_uint_32 colour = channels >= 3 ? PNG_FORMAT_FLAG_COLOR : 0;
  const png_uint_32 alpha = channels % 2 == 0 ? PNG_FORMAT_FLAG_ALPHA : 0;
  image.format = colour | alpha | (bits == 16 ? PNG_FORMAT_FLAG_LINEAR : 0);
  bool ok;
  if (bits == 16) {
    std::vector<std::uint16_t> v(values.begin(), values.end());
    ok = png_image_write_to_file(&image, path.c_str(), 0, v.data(), 0, nullptr) != 0;
  } else {
    std::vector<std::uint8_t> v(values.begin(), values.end());
    ok = png_image_write_to_file(&image, path.c_str(), 0, v.data(), 0, nullptr) != 0;
  }
  if (!ok) throw std::runtime_error("cannot write " + path + ": " + image.message);
}

// Writes a 16-bit grey PNG in Adam7 interlaced order (values row by row).
inline void write_interlaced_png(const std::string& path, std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::uint32_t>& values) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot create " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> bytes;  // big-endian, as PNG stores them
  for (const std::uint32_t v : values) bytes.push_back(static_cast<unsigned char>(v >> 8)), bytes.push_back(v & 0xff);
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y) rows[y] = bytes.data() + y * width * 2;
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace trajid::test
