/*
 * Holds the table of formats and the lookups over it: by extension for the frames of a directory
 * or pattern, and by first bytes for a file named on its own. It also builds the list of formats
 * that messages offer. A TIFF frame file is read through TiffStack, but any file of other than one
 * page is refused.
 */
#include "detection/image_formats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "detection/png_file.h"
#include "detection/tiff_stack.h"

namespace trajid::detection {

namespace {

// A TIFF among the frames of a directory holds one page.
void read_tiff_frame(const std::string& path, Channel channel, Image& out, const std::string& where) {
  if (!looks_like_tiff(path)) throw ImageError(where + ": not a TIFF file");
  try {
    TiffStack stack(path, channel);
    if (stack.pages() != 1)
      throw ImageError(where + ": holds " + std::to_string(stack.pages()) +
                       " pages; a directory of frames holds one page per file");
    stack.read(0, out);
  } catch (const ImageError& e) {
    const std::string m = e.what();
    // A message that already starts with where is kept. Otherwise its prefix up to the first ": "
    // is replaced; e.g. "x.tif: bad header" becomes where + ": bad header".
    throw ImageError(m.rfind(where, 0) == 0 ? m : where + ": " + m.substr(m.find(": ") + 2));
  }
}

std::unique_ptr<ImageSource> open_tiff(const std::string& path, Channel channel) {
  return std::make_unique<TiffStack>(path, channel);
}

constexpr ImageFormat kFormatTable[] = {
    {"TIFF", {".tif", ".tiff"}, looks_like_tiff, read_tiff_frame, open_tiff},
    {"PNG", {".png"}, looks_like_png, read_png, nullptr},
};

}  // namespace

const std::span<const ImageFormat> kImageFormats = kFormatTable;

const ImageFormat* format_by_name(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // The unused extension slots are empty, so without this check a name with no extension would
  // match the TIFF row.
  if (ext.empty()) return nullptr;
  for (const ImageFormat& f : kImageFormats)
    if (std::find(f.extensions.begin(), f.extensions.end(), ext) != f.extensions.end()) return &f;
  return nullptr;
}

const ImageFormat* format_by_content(const std::string& path) {
  for (const ImageFormat& f : kImageFormats)
    if (f.recognise(path)) return &f;
  return nullptr;
}

std::string format_choices(bool with_extensions) {
  std::string out = kImageFormats.size() > 1 ? "neither " : "not ";
  for (std::size_t k = 0; k < kImageFormats.size(); ++k) {
    const ImageFormat& f = kImageFormats[k];
    // With two formats: "neither a TIFF" and then " nor a PNG". With three, the first two are
    // joined by ", " and " nor " comes before the last.
    if (k > 0) out += k + 1 == kImageFormats.size() ? " nor " : ", ";
    out += "a " + std::string(f.name);
    if (!with_extensions) continue;
    out += " (";
    // The list stops at the first empty slot.
    for (std::size_t e = 0; e < f.extensions.size() && !f.extensions[e].empty(); ++e)
      out += (e > 0 ? ", " : "") + std::string(f.extensions[e]);
    out += ")";
  }
  return out;
}

}  // namespace trajid::detection
