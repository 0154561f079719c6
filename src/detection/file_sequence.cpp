/*
 * Builds the frame list of a recording stored one file per frame, and reads its frames.
 * directory_frames and pattern_frames list the files, refuse anything that is not a regular file,
 * sort the files naturally and check that they share one format. FileSequence takes such a list
 * and reads the first file at construction to fix the width, height and sample type. read then
 * compares every later frame against those values.
 */
#include "detection/file_sequence.h"

#include <glob.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/paths.h"
#include "detection/natural_order.h"

namespace trajid::detection {

namespace {

// Orders by file name naturally, and only when neither name comes first falls back to the whole
// path. Files of equal name in different directories therefore still get a fixed order. For
// example, "b/f2.tif" sorts before "a/f10.tif", because f2 < f10 decides before the paths are
// looked at.
void sort_naturally(std::vector<std::string>& files) {
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return natural_less(std::filesystem::path(a).filename().string(), std::filesystem::path(b).filename().string()) ||
           (!natural_less(std::filesystem::path(b).filename().string(), std::filesystem::path(a).filename().string()) &&
            natural_less(a, b));
  });
}

// All of one format, or an error naming the first file of none or of another format.
void check_one_kind(const std::vector<std::string>& files, const std::string& origin) {
  // This loop leaves no file without a format, so the second loop's format_by_name(f)->name never
  // reaches a null pointer.
  for (const std::string& f : files)
    if (format_by_name(f) == nullptr)
      throw ImageError(printable_name(origin) + ": " + printable_name(f) + " is " + format_choices(true) + " file" +
                       " (select the frames with a pattern such as '" + printable_name(origin) + "/*" +
                       std::string(kImageFormats.front().extensions.front()) + "')");
  const ImageFormat* first = format_by_name(files.front());
  for (const std::string& f : files)
    if (format_by_name(f) != first)
      throw ImageError(printable_name(origin) + ": mixed " + std::string(first->name) + " and " +
                       std::string(format_by_name(f)->name) + " files (" + printable_name(files.front()) + ", " +
                       printable_name(f) + "): the frames of a recording are files of one kind");
}

// A FIFO, a device or a socket among the frames: refused before anything waits on it.
ImageError not_a_file(const std::string& f) {
  return ImageError(printable_name(f) +
                    " is not a regular file (a FIFO, a device, a socket, a broken link): frames are read from files");
}

}  // namespace

std::vector<std::string> directory_frames(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code overloads keep the walk from throwing. An error from opening or advancing the
  // iterator ends the loop and is thrown afterwards with the directory's name.
  for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Hidden names and subdirectories are skipped quietly. Anything else that is not a regular
    // file stops the listing with an error rather than being left out.
    if (name.empty() || name[0] == '.' || it->is_directory(ec)) continue;
    if (!it->is_regular_file(ec)) throw not_a_file(it->path().string());
    files.push_back(it->path().string());
  }
  if (ec) throw ImageError(printable_name(directory) + ": cannot list the directory: " + ec.message());
  if (files.empty()) throw ImageError(printable_name(directory) + ": the directory holds no image files");
  sort_naturally(files);
  check_one_kind(files, directory);
  return files;
}

std::vector<std::string> pattern_frames(const std::string& pattern) {
  glob_t g{};
  // When glob matches nothing or fails, r is nonzero and no path is taken. The empty list is then
  // reported as no match.
  const int r = glob(pattern.c_str(), 0, nullptr, &g);
  std::vector<std::string> files;
  for (std::size_t i = 0; r == 0 && i < g.gl_pathc; ++i) {
    std::error_code ec;
    // Matched directories are dropped here. Otherwise the regular-file check below would refuse
    // them.
    if (!std::filesystem::is_directory(g.gl_pathv[i], ec)) files.emplace_back(g.gl_pathv[i]);
  }
  globfree(&g);
  for (const std::string& f : files)
    if (std::error_code ec; !std::filesystem::is_regular_file(f, ec)) throw not_a_file(f);
  if (files.empty()) throw ImageError(printable_name(pattern) + ": no file matches the pattern");
  sort_naturally(files);
  check_one_kind(files, pattern);
  return files;
}

FileSequence::FileSequence(std::vector<std::string> files, std::string origin, Channel channel,
                           const ImageFormat* format)
    : files_(std::move(files)), origin_(std::move(origin)), channel_(channel), format_(format) {
  if (files_.empty()) throw ImageError(printable_name(origin_) + ": no frames");
  // Frame indices and frames() are int32, so a longer list could not be addressed.
  if (files_.size() > INT32_MAX) throw ImageError(printable_name(origin_) + ": too many files");
  if (format_ == nullptr) format_ = format_by_name(files_.front());
  if (format_ == nullptr)
    throw ImageError(printable_name(origin_) + ": " + printable_name(files_.front()) + " is " + format_choices(true) +
                     " file");
  Image first;
  // The negative index reads file 0 without the size and type checks, since width_, height_ and
  // sample_type_ are not yet set at this point.
  read(-1, first);
  width_ = first.width;
  height_ = first.height;
  sample_type_ = first.sample_type;
}

void FileSequence::read(std::int32_t index, Image& out) {
  const bool learning = index < 0;  // the constructor reads the first file to learn the size
  const std::int32_t i = learning ? 0 : index;
  if (i >= frames()) throw ImageError(printable_name(origin_) + ": no frame " + std::to_string(i + 1));
  const std::string& file = files_[static_cast<std::size_t>(i)];
  const std::string where = printable_name(file) + " (frame " + std::to_string(i + 1) + ")";
  format_->read_frame(file, channel_, out, where);
  // Each later frame must equal the first in size and sample type, so every image read matches
  // what width() and height() report.
  if (!learning && (out.width != width_ || out.height != height_))
    throw ImageError(where + ": size " + std::to_string(out.width) + " x " + std::to_string(out.height) +
                     " differs from the first frame's " + std::to_string(width_) + " x " + std::to_string(height_));
  if (!learning && out.sample_type != sample_type_)
    throw ImageError(where + ": " + out.sample_type + " samples, the first frame's are " + sample_type_ +
                     ": the frames of a recording must have one pixel type");
}

std::string FileSequence::description() const {
  return printable_name(origin_) + ": " + std::to_string(files_.size()) + " " + std::string(format_->name) +
         " file(s) of " + std::to_string(width_) + " x " + std::to_string(height_) + ", " +
         printable_name(files_.front()) + " to " + printable_name(files_.back()) + ", channel " + channel_name(channel_);
}

}  // namespace trajid::detection
