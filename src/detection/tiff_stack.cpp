/*
 * Reads frames from a TIFF file through libtiff, fed from its own file descriptor by client
 * callbacks that keep one block of the file in memory. The constructor counts the pages and checks
 * the first one. It also lets an ImageJ description map frame numbers to pages, as first_page_
 * plus index times page_stride_. Each read moves to its page with go_to_page, which records every
 * directory offset it passes, checks the page's layout and size against the first frame, decodes
 * strips or tiles into a buffer reused across reads, and converts that buffer row by row.
 * libtiff's errors reach the ImageError messages through a thread-local string.
 */
#include "detection/tiff_stack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>

#include "common/paths.h"
#include "detection/frame_limit.h"
#include "detection/image_file.h"

namespace trajid::detection {

namespace {

// libtiff reports through global handlers; the last message of this thread is kept and
// added to the error the reader raises.
thread_local std::string tiff_message;

// libtiff reads a page's directory in many small pieces, each after a seek. Through this
// client a seek only sets the position and a small read is served from a block of the
// file kept in memory, so a page costs about two system calls; a large read (the image
// data) goes straight to its destination.
constexpr std::size_t kReadBlock = 1 << 16;

// The largest single allocation libtiff may make for a frame within the limit, however
// small the limit is set.
constexpr std::uint64_t kLibraryAllocation = std::uint64_t{64} << 20;

// A read lying wholly inside the kept block is a copy from it. A read of fewer than kReadBlock
// bytes that misses refills the block from the current position. A larger read goes straight to
// buffer and leaves the block as it was.
tmsize_t client_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* f = static_cast<TiffFile*>(handle);
  if (size <= 0) return 0;
  const auto n = static_cast<std::uint64_t>(size);
  auto* out = static_cast<char*>(buffer);
  // With block_start 4096 and 65536 bytes kept, a read of 12 bytes at position 5000 is a copy from
  // block offset 904.
  if (f->position >= f->block_start && f->position + n <= f->block_start + f->block.size()) {
    std::memcpy(out, f->block.data() + (f->position - f->block_start), n);
    f->position += n;
    return size;
  }
  if (n < kReadBlock) {
    f->block.resize(kReadBlock);
    const std::int64_t got = f->pread_all(f->block.data(), kReadBlock, f->position);
    // Near the end of the file the block holds fewer bytes than asked, and the read returns only
    // what is there; on an error the block is emptied, so no stale bytes serve a later read.
    f->block.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    f->block_start = f->position;
    if (got < 0) return -1;
    const std::uint64_t take = std::min<std::uint64_t>(n, f->block.size());
    std::memcpy(out, f->block.data(), take);
    f->position += take;
    return static_cast<tmsize_t>(take);
  }
  const std::int64_t got = f->pread_all(out, n, f->position);
  if (got > 0) f->position += static_cast<std::uint64_t>(got);
  return static_cast<tmsize_t>(got);
}

tmsize_t client_write(thandle_t, void*, tmsize_t) { return -1; }

toff_t client_seek(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<TiffFile*>(handle);
  // A seek checks nothing: a position past the end only makes the next read return 0 bytes.
  const std::uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
  f->position = base + offset;
  return f->position;
}

int client_close(thandle_t) { return 0; }  // the TiffFile closes itself
toff_t client_size(thandle_t handle) { return static_cast<TiffFile*>(handle)->size; }
// Returning 0 reports no mapping, so every byte comes through client_read.
int client_map(thandle_t, void**, toff_t*) { return 0; }
void client_unmap(thandle_t, void*, toff_t) {}

void on_tiff_error(const char*, const char* format, va_list ap) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, ap);
  tiff_message = text;
}

void install_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(on_tiff_error);
    TIFFSetWarningHandler(nullptr);
  });
}

// The message as a message of ours shows it (libtiff's may quote bytes of the file).
std::string take_tiff_message() {
  // The message is cleared once taken, so a later error cannot show this one.
  std::string m = tiff_message.empty() ? std::string("unreadable data") : printable_name(tiff_message);
  tiff_message.clear();
  return m;
}

struct PageLayout {
  std::uint32_t width = 0, height = 0;
  SampleLayout samples;
  bool separate = false;  // one plane per sample
  std::string unsupported;
};

// Tags a page lacks keep the defaults here. A missing size stays 0, which the constructor, and
// read's comparison with the first frame, refuse. A missing photometric tag reads as grey.
PageLayout page_layout(TIFF* t) {
  PageLayout p;
  std::uint16_t bits = 1, spp = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
                planar = PLANARCONFIG_CONTIG;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  SampleLayout& s = p.samples;
  s.bits = bits;
  s.samples = spp;
  s.format = format == SAMPLEFORMAT_INT      ? SampleFormat::signed_int
             : format == SAMPLEFORMAT_IEEEFP ? SampleFormat::ieee_float
                                             : SampleFormat::unsigned_int;
  // An unknown format is recorded as unsupported while s.format falls back to unsigned, so
  // check_page refuses the page with this message.
  if (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT && format != SAMPLEFORMAT_IEEEFP)
    p.unsupported = "sample format " + std::to_string(format) + " is not supported";
  if (photometric == PHOTOMETRIC_RGB)
    s.colour_samples = 3;
  else if (photometric == PHOTOMETRIC_MINISWHITE)
    s.min_is_white = true;
  else if (photometric != PHOTOMETRIC_MINISBLACK)
    p.unsupported = "photometric interpretation " + std::to_string(photometric) +
                    " (palette, YCbCr, ...) is not supported: grey or RGB";
  // A single sample stored in separate planes is laid out like contiguous data.
  p.separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
  const std::size_t bytes = static_cast<std::size_t>(bits) / 8;
  s.pixel_stride = p.separate ? bytes : bytes * spp;
  // With separate planes a pixel's next sample lies a whole plane further on, so convert_row,
  // given a row of the first plane, reaches the same pixel in the others: 512 x 512 16-bit planes
  // are 524288 bytes apart.
  s.sample_stride = p.separate ? static_cast<std::size_t>(p.width) * p.height * bytes : bytes;
  return p;
}

std::size_t plane_row_bytes(const PageLayout& p) {
  return static_cast<std::size_t>(p.width) * (p.separate ? 1 : p.samples.samples) * (p.samples.bits / 8);
}

// Decodes the strips of the page into buffer: rows in order, planes one after another.
bool read_strips(TIFF* t, const PageLayout& p, unsigned char* buffer) {
  std::uint32_t rows_per_strip = p.height;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // A tag of 0 would divide by zero below; a value above the height makes the page one strip.
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, p.height);
  const std::size_t row_bytes = plane_row_bytes(p);
  // Height 1000 with 64 rows per strip gives 16 strips per plane, the last one with 40 rows.
  const std::uint32_t per_plane = (p.height + rows_per_strip - 1) / rows_per_strip;
  const std::uint32_t planes = p.separate ? p.samples.samples : 1;
  // A page listing fewer strips than its size needs is refused before any strip is decoded.
  if (TIFFNumberOfStrips(t) < std::uint64_t{per_plane} * planes) return false;
  for (std::uint32_t plane = 0; plane < planes; ++plane)
    for (std::uint32_t s = 0; s < per_plane; ++s) {
      const std::uint32_t y0 = s * rows_per_strip, rows = std::min(rows_per_strip, p.height - y0);
      const std::size_t want = rows * row_bytes;
      unsigned char* dest = buffer + (static_cast<std::size_t>(plane) * p.height + y0) * row_bytes;
      const tmsize_t got = TIFFReadEncodedStrip(t, plane * per_plane + s, dest, static_cast<tmsize_t>(want));
      // A strip that decodes short counts as a failure, so read never converts rows that were not
      // decoded.
      if (got < 0 || static_cast<std::size_t>(got) < want) return false;
    }
  return true;
}

// Decodes the tiles of the page into buffer, laid out as read_strips lays out strips.
bool read_tiles(TIFF* t, const PageLayout& p, unsigned char* buffer) {
  std::uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
  if (tw == 0 || th == 0) return false;
  const std::size_t pixel = p.samples.pixel_stride, row_bytes = plane_row_bytes(p);
  const tmsize_t tile_size = TIFFTileSize(t);
  // The tile buffer must hold tw x th whole pixels, as the rows are copied out of it at that
  // pitch.
  if (tile_size <= 0 || static_cast<std::uint64_t>(tile_size) < saturating_product({tw, th, pixel})) return false;
  std::vector<unsigned char> tile(static_cast<std::size_t>(tile_size));
  const std::uint32_t planes = p.separate ? p.samples.samples : 1;
  for (std::uint32_t plane = 0; plane < planes; ++plane)
    for (std::uint32_t y = 0; y < p.height; y += th)
      for (std::uint32_t x = 0; x < p.width; x += tw) {
        if (TIFFReadTile(t, tile.data(), x, y, 0, static_cast<std::uint16_t>(plane)) < 0) return false;
        // Edge tiles are cropped: width 1000 in 256-pixel tiles leaves 232 columns from the tile
        // at x 768.
        const std::uint32_t rows = std::min(th, p.height - y), cols = std::min(tw, p.width - x);
        for (std::uint32_t r = 0; r < rows; ++r)
          std::memcpy(buffer + (static_cast<std::size_t>(plane) * p.height + y + r) * row_bytes + x * pixel,
                      tile.data() + static_cast<std::size_t>(r) * tw * pixel, cols * pixel);
      }
  return true;
}

// The bytes read_strips or read_tiles hold for the page (UINT64_MAX when beyond count).
std::uint64_t decoded_bytes(TIFF* t, const PageLayout& p) {
  // Gives the bytes a decoded page holds, plus one tile buffer for tiled pages, which
  // frame_size_refusal compares with the frame limit; every product saturates, so huge tag values
  // cannot wrap into a small number.
  const auto samples = static_cast<std::uint64_t>(p.samples.samples);
  const std::uint64_t planes = p.separate ? samples : 1;
  const std::uint64_t per_pixel =
      saturating_product({p.separate ? 1 : samples, static_cast<std::uint64_t>(p.samples.bits) / 8});
  std::uint64_t all = saturating_product({p.width, p.height, per_pixel, planes});
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
    const std::uint64_t tile = saturating_product({tw, th, per_pixel});
    all = all > UINT64_MAX - tile ? UINT64_MAX : all + tile;
  }
  return all;
}

// The value of key=N in an ImageJ description, or 0.
std::int64_t imagej_value(const std::string& description, const std::string& key) {
  // Reads the description line by line; a line must start with key=, and std::stoll takes the
  // number at its start. So images=12 gives 12, while text that is no number, or is out of range,
  // gives 0.
  std::istringstream lines(description);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(key + "=", 0) == 0) {
      try {
        return std::stoll(line.substr(key.size() + 1));
      } catch (const std::exception&) {
        return 0;
      }
    }
  return 0;
}

}  // namespace

bool looks_like_tiff(const std::string& path) {
  unsigned char head[4] = {};
  if (!read_file_head(path, head, 4)) return false;
  // II is little-endian and MM big-endian byte order; 42 marks classic TIFF and 43 BigTIFF.
  return (head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
         (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43));
}

TiffStack::TiffStack(const std::string& path, Channel channel)
    : path_(path), name_(printable_name(path)), channel_(channel), max_pixels_(max_frame_pixels()) {
  // The handlers go in before libtiff may report anything, and the message is cleared so that one
  // left from an earlier file cannot be shown.
  install_handlers();
  tiff_message.clear();
  file_ = std::make_unique<TiffFile>();
  file_->fd = open_image_file(path, name_);
  struct stat st {};
  if (::fstat(file_->fd, &st) != 0) throw ImageError(name_ + ": cannot open: " + std::strerror(errno));
  file_->size = static_cast<std::uint64_t>(st.st_size);
  // libtiff allocates nothing larger than a frame may take (its directories and tables,
  // however small the limit, need up to kLibraryAllocation); it names the file in its
  // messages by the name given here
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) throw ImageError(name_ + ": cannot open: out of memory");
  // The allocation cap is the decoded bytes of the largest allowed frame, never below
  // kLibraryAllocation, and kept within a signed 64-bit size.
  const std::uint64_t most = std::max(saturating_product({max_pixels_, kDecodedBytesPerPixel}), kLibraryAllocation);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(std::min<std::uint64_t>(most, INT64_MAX)));
  tif_.reset(TIFFClientOpenExt(name_.c_str(), "rm", file_.get(), client_read, client_write, client_seek, client_close,
                               client_size, client_map, client_unmap, options.get()));
  if (!tif_) throw ImageError(name_ + ": not a readable TIFF file: " + take_tiff_message());
  // Counting the pages walks the chain of their directories; an error on the way means the
  // chain breaks off after the pages counted: the file is cut short or damaged there.
  tiff_message.clear();
  const tdir_t pages = TIFFNumberOfDirectories(tif_.get());
  const std::string cut_short = tiff_message.empty() ? std::string() : take_tiff_message();
  if (pages < 1 || pages > INT32_MAX) fail(0, "no pages");
  pages_ = static_cast<std::int32_t>(pages);
  frames_ = pages_;
  offsets_.assign(static_cast<std::size_t>(pages_), 0);
  // Only the first page's directory offset is known at this point; go_to_page fills in the others
  // as it passes them.
  offsets_[0] = TIFFCurrentDirOffset(tif_.get());
  const PageLayout first = page_layout(tif_.get());
  if (first.width == 0 || first.height == 0 || first.width > 1 << 20 || first.height > 1 << 20)
    fail(0, "image size " + std::to_string(first.width) + " x " + std::to_string(first.height) + " not usable");
  width_ = static_cast<std::int32_t>(first.width);
  height_ = static_cast<std::int32_t>(first.height);
  // The ImageJ layout is read before a broken page chain is reported, so that the failure can name
  // the frame: with 10 pages and a page stride of 3 it is frame 4 (page 11), the first frame whose
  // page is lost.
  read_imagej_layout(cut_short);
  if (!cut_short.empty())
    fail_at_page(pages_ / page_stride_, pages_,
                 "cannot read its page: the file is cut short or damaged after " + std::to_string(pages_) +
                     " page(s) (" + cut_short + ")");
  // Page 0 is checked while sample_type_ is still empty, so it sets the pixel type that every
  // later frame must match.
  check_page(0, first.unsupported, first.samples, decoded_bytes(tif_.get(), first));
  sample_type_ = sample_type(first.samples);
}

void TiffStack::Closer::operator()(TIFF* t) const { TIFFClose(t); }

TiffFile::~TiffFile() {
  if (fd >= 0) ::close(fd);
}

// Loops over partial reads and EINTR, so fewer than n bytes come back only at the end of the file;
// any other error gives -1.
std::int64_t TiffFile::pread_all(char* out, std::uint64_t n, std::uint64_t at) const {
  std::uint64_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;  // the end of the file
    done += static_cast<std::uint64_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

void TiffStack::read_imagej_layout(const std::string& cut_short) {
  char* text = nullptr;
  if (!TIFFGetField(tif_.get(), TIFFTAG_IMAGEDESCRIPTION, &text) || text == nullptr) return;
  const std::string d(text);
  // Only a description starting with ImageJ= is read; otherwise every page is one frame.
  if (d.rfind("ImageJ=", 0) != 0) return;
  // Any of these counts may be any number: each is checked against the pages before it
  // is used, and their product is never formed beyond them.
  const std::int64_t images = imagej_value(d, "images");
  const std::int64_t c = std::max<std::int64_t>(1, imagej_value(d, "channels"));
  const std::int64_t z = std::max<std::int64_t>(1, imagej_value(d, "slices"));
  const std::int64_t t = std::max<std::int64_t>(1, imagej_value(d, "frames"));
  const std::uint64_t listed =
      saturating_product({static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(z), static_cast<std::uint64_t>(t)});
  // A listed count beyond the pages is refused. With a complete chain, the stack was saved without
  // a page per image; with a broken chain, the report names the frame the break falls in.
  if (images > pages_ || listed > static_cast<std::uint64_t>(pages_)) {
    const std::string counts = std::to_string(std::max<std::int64_t>(images, 0)) + " images (" + std::to_string(c) +
                               " channel(s) x " + std::to_string(z) + " slice(s) x " + std::to_string(t) +
                               " frame(s)), the file holds " + std::to_string(pages_) + " pages";
    if (cut_short.empty())
      fail(0, "ImageJ's description lists " + counts + " (truncated, or saved without a page per image)");
    // the frame that lost its first page, as the description lays the pages out
    const std::uint64_t block =
        saturating_product({static_cast<std::uint64_t>(c), static_cast<std::uint64_t>(t > 1 ? z : 1)});
    fail_at_page(static_cast<std::int64_t>(static_cast<std::uint64_t>(pages_) / block), pages_,
                 "cannot read its page: the file is cut short or damaged after " + std::to_string(pages_) +
                     " page(s) (" + cut_short + "); ImageJ's description lists " + counts);
  }
  if (c == 1 && z == 1 && t == 1) return;
  const std::int64_t channel = channel_.gray ? 1 : channel_.number;
  if (c > 1 && channel > c)
    fail(0, "channel " + channel_name(channel_) + " asked for, the hyperstack has " + std::to_string(c) + " channels");
  if (c > 1) channel_ = Channel{};  // the hyperstack's channel is chosen; its pages are grey
  // Pages run channel fastest, then slice, then frame: c=2, z=3, t=4 with channel 2 gives frames
  // at pages 1, 7, 13 and 19 (counted from 0), which is slice 1 of each frame; with t=1 the slices
  // become the frames, c pages apart.
  first_page_ = c > 1 ? static_cast<std::int32_t>(channel - 1) : 0;
  page_stride_ = static_cast<std::int32_t>(t > 1 ? c * z : c);
  frames_ = static_cast<std::int32_t>(t > 1 ? t : z);
  imagej_ = "ImageJ stack of " + std::to_string(c) + " channel(s), " + std::to_string(z) + " slice(s), " +
            std::to_string(t) + " frame(s): " + (t > 1 ? "frames at slice 1" : "slices as frames") +
            (c > 1 ? ", channel " + std::to_string(channel) : std::string());
}

void TiffStack::fail(std::int64_t index, const std::string& why) const {
  fail_at_page(index, first_page_ + index * page_stride_, why);
}

void TiffStack::fail_at_page(std::int64_t index, std::int64_t page, const std::string& why) const {
  // The page is shown only where it differs from the frame: index 3 at page 19 reads as frame 4
  // (page 20).
  throw ImageError(name_ + ": frame " + std::to_string(index + 1) +
                   (page != index ? " (page " + std::to_string(page + 1) + ")" : std::string()) + ": " + why);
}

// Refuses a page this reader cannot take, before anything is allocated for it.
void TiffStack::check_page(std::int32_t index, const std::string& unsupported, const SampleLayout& samples,
                           std::uint64_t bytes) const {
  // A reason found by page_layout comes before the bit-depth and channel check.
  const std::string why = unsupported.empty() ? unsupported_layout(samples, channel_) : unsupported;
  if (!why.empty()) fail(index, why);
  const std::string too_large =
      frame_size_refusal(static_cast<std::uint64_t>(width_), static_cast<std::uint64_t>(height_), bytes, max_pixels_);
  if (!too_large.empty()) fail(index, too_large);
  if (!sample_type_.empty() && sample_type(samples) != sample_type_)
    fail(index, sample_type(samples) + " samples, the first frame's are " + sample_type_ +
                    ": the frames of a recording must have one pixel type");
}

// When pages 0 to 5 have been read in turn, going back to page 2 jumps straight to offsets_[2],
// and going on from 5 to 8 reads three more directories from the current one.
void TiffStack::go_to_page(std::int32_t page, std::int32_t index) {
  if (page == current_page_) return;
  if (page < 0 || page >= pages_) fail(index, "no such page");
  tiff_message.clear();
  // From the nearest page before it whose directory's place is known (the current page,
  // when that is nearer), directory by directory: never again from the first page.
  std::int32_t at = page;
  while (at > 0 && offsets_.at(static_cast<std::size_t>(at)) == 0) --at;
  bool ok = true;
  // The walk continues from the current page only when that page lies between the nearest known
  // page and the target; -2 is below any page, so after a failure the walk starts from a recorded
  // offset.
  if (current_page_ < at || current_page_ > page) {
    ok = TIFFSetSubDirectory(tif_.get(), offsets_.at(static_cast<std::size_t>(at))) == 1;
  } else {
    at = current_page_;
  }
  for (; ok && at < page; ++at) {
    ok = TIFFReadDirectory(tif_.get()) == 1;
    // Each directory reached has its offset recorded, so a later move to it can jump straight
    // there.
    if (ok) offsets_.at(static_cast<std::size_t>(at) + 1) = TIFFCurrentDirOffset(tif_.get());
  }
  if (!ok) {
    current_page_ = -2;  // unknown: the next read starts from a known page
    fail(index, "cannot read the page: " + take_tiff_message());
  }
  current_page_ = page;
}

void TiffStack::read(std::int32_t index, Image& out) {
  if (index < 0 || index >= frames_) fail(index, "no such frame");
  go_to_page(first_page_ + index * page_stride_, index);
  const PageLayout p = page_layout(tif_.get());
  // Every page must match the first frame's size, as out is always width_ x height_.
  if (p.width != static_cast<std::uint32_t>(width_) || p.height != static_cast<std::uint32_t>(height_))
    fail(index, "size " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                    " differs from the first frame's " + std::to_string(width_) + " x " + std::to_string(height_));
  check_page(index, p.unsupported, p.samples, decoded_bytes(tif_.get(), p));
  const std::size_t size = plane_row_bytes(p) * p.height * (p.separate ? p.samples.samples : 1);
  // The buffer only grows and is reused across reads; the old one is freed first, so the two are
  // never held at once.
  if (size > buffer_size_) {
    buffer_.reset();
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(size);
    buffer_size_ = size;
  }
  tiff_message.clear();
  if (!(TIFFIsTiled(tif_.get()) ? read_tiles(tif_.get(), p, buffer_.get()) : read_strips(tif_.get(), p, buffer_.get())))
    fail(index, "truncated or unreadable image data: " + take_tiff_message());
  // out is resized only after decoding succeeds, so a failed read leaves it as it was.
  out.resize(width_, height_);
  out.sample_type = sample_type_;
  const std::size_t row_bytes = plane_row_bytes(p);
  // Rows are taken from the first plane; with separate planes, sample_stride reaches the others.
  for (std::int32_t y = 0; y < height_; ++y)
    convert_row(buffer_.get() + static_cast<std::size_t>(y) * row_bytes, p.samples, channel_, width_, out.row(y));
}

std::string TiffStack::description() const {
  return name_ + ": " + std::to_string(frames_) + " frame(s) of " + std::to_string(width_) + " x " +
         std::to_string(height_) + " from " + std::to_string(pages_) + " page(s)" +
         (imagej_.empty() ? std::string() : " (" + imagej_ + ")") + ", channel " + channel_name(channel_);
}

}  // namespace trajid::detection
