/*
 * Streams an SVG picture of the run's real trajectories to out. The constructor writes the header
 * and opens a scaled, clipped group, each accept call appends one path coloured by the
 * trajectory's absolute average speed, and finish closes the group and adds the frame, axes,
 * colour bar, speed histogram and caption. The calls must come in that order with finish last,
 * because the group stays open until finish and accept counts the drawn points the caption
 * reports. buf_ is reused to hold each piece before it is written.
 */
#include "analysis/track_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "analysis/palettes.h"
#include "analysis/svg_drawing.h"
#include "common/out_file.h"
#include "common/table_text.h"

namespace trajid {

namespace {

// Page layout in picture units: margins around the field, the colour bar to its right,
// the histogram below it and the caption under that.
constexpr float kLeft = 70.0f, kTop = 50.0f;
constexpr float kBarGap = 60.0f, kBarWidth = 18.0f, kBarLabels = 70.0f;
constexpr float kHistogramGap = 80.0f, kHistogramHeight = 140.0f, kCaptionHeight = 80.0f;
constexpr float kLargestField = 1000.0f;  // the field is drawn at most this wide and high
constexpr const char* kNoColour = "808080";  // an average speed that is not a number

}  // namespace

TrackPicture::TrackPicture(OutFile& out, const Params& par, const TrajectoryAverages& averages,
                           const TrajectorySteps& steps, PictureOptions options)
    : out_(out), par_(par), averages_(averages), steps_(steps), options_(std::move(options)) {
  // Non-positive pixel sizes are replaced by 1 so the divisions below stay finite.
  const float w = par.x_pixels > 0.0f ? par.x_pixels : 1.0f;
  const float h = par.y_pixels > 0.0f ? par.y_pixels : 1.0f;
  // The field is only ever shrunk: 2000 x 500 pixels gives min(1, 0.5, 2) = 0.5.
  scale_ = std::min({1.0f, kLargestField / w, kLargestField / h});
  const float width = kLeft + w * scale_ + kBarGap + kBarWidth + kBarLabels;
  const float height = kTop + h * scale_ + kHistogramGap + kHistogramHeight + kCaptionHeight;
  buf_.clear();
  buf_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  append_tenths(buf_, width);
  buf_ += "\" height=\"";
  append_tenths(buf_, height);
  buf_ += "\" viewBox=\"0 0 ";
  append_tenths(buf_, width);
  buf_ += ' ';
  append_tenths(buf_, height);
  buf_ += "\" font-family=\"sans-serif\" font-size=\"12\">\n<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
  buf_ += "<clipPath id=\"field\"><rect width=\"";
  append_tenths(buf_, w);
  buf_ += "\" height=\"";
  append_tenths(buf_, h);
  // The clip rectangle is in pixels, the units inside the group's transform.
  buf_ += "\"/></clipPath>\n<g id=\"trajectories\" transform=\"translate(";
  append_tenths(buf_, kLeft);
  buf_ += ' ';
  append_tenths(buf_, kTop);
  buf_ += ") scale(";
  append_real(buf_, scale_);
  buf_ += ")\" clip-path=\"url(#field)\" fill=\"none\" stroke-width=\"";
  // Stroke width is divided by the scale so tracks stay 1 picture unit wide after scaling.
  append_real(buf_, 1.0f / scale_);
  buf_ += "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  // The group is left open for the paths; finish closes it.
  out_.text(buf_);
}

// With flip, y is mirrored within the field height so it grows upwards.
float TrackPicture::drawn_y(float y) const { return options_.flip ? par_.y_pixels - y : y; }

void TrackPicture::accept(const RealTrajectoryStore& reals, std::int32_t traj_no) {
  const std::int32_t n = reals.real_traj_length(traj_no);
  // The absolute speed picks the colour; not a number gives nullptr and so the grey kNoColour.
  const char* colour = scaled_palette_colour(ScaledPalette::Real, std::fabs(averages_.traj_average_speed(traj_no)),
                                             par_.coloring_speed_low, par_.coloring_speed_high);
  buf_.clear();
  buf_ += "<path id=\"t";
  append_integer(buf_, traj_no);
  buf_ += "\" stroke=\"#";
  buf_ += colour != nullptr ? colour : kNoColour;
  // Suspect trajectories are dashed, as the caption states.
  if (steps_.suspect(traj_no)) buf_ += "\" stroke-dasharray=\"6 4";
  buf_ += "\" d=\"M";  // the pairs after the first are lines to them
  for (std::int32_t tt = 1; tt <= n; ++tt) {
    const std::int32_t c = reals.real_traj(traj_no, tt);
    const float x = reals.x(c), y = drawn_y(reals.y(c));
    // Non-finite positions are left out of both the path and points_.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    append_tenths(buf_, x);
    buf_ += ' ';
    append_tenths(buf_, y);
    buf_ += ' ';
    ++points_;
  }
  // Drops the separator after the last pair.
  if (buf_.back() == ' ') buf_.pop_back();
  buf_ += "\"/>";
  out_.text(buf_);
}

void TrackPicture::draw_frame_and_axes(std::string& b) const {
  const float w = par_.x_pixels, h = par_.y_pixels;
  const float fw = w * scale_, fh = h * scale_;
  b += "<g fill=\"none\" stroke=\"#000000\" stroke-width=\"1\">\n";
  b += "<rect x=\"";
  append_tenths(b, kLeft);
  b += "\" y=\"";
  append_tenths(b, kTop);
  b += "\" width=\"";
  append_tenths(b, fw);
  b += "\" height=\"";
  append_tenths(b, fh);
  b += "\"/>\n";

  // ticks: pixels below and left, millimetres above and right
  const double mm_per_pixel = static_cast<double>(par_.pixel_size) * 1000.0;
  // Labels are collected separately and added after the group closes, because the group's fill
  // none would leave text invisible.
  std::string labels;
  // pixel_size x 1000 is the millimetres per pixel; a zero pixel_size leaves only the pixel ticks.
  axis_ticks(b, labels, {kLeft, kTop, fw, fh, w, h, scale_, mm_per_pixel, options_.flip});
  b += "</g>\n";
  b += labels;
  text_at(b, kLeft + fw / 2.0f, kTop - 28.0f, "middle", "x (mm)");
  text_at(b, kLeft + fw / 2.0f, kTop + fh + 34.0f, "middle", "x (pixels)");
  b += "<text transform=\"translate(18 ";
  append_tenths(b, kTop + fh / 2.0f);
  b += ") rotate(-90)\" text-anchor=\"middle\">";
  b += options_.flip ? "y (pixels, upwards)" : "y (pixels, downwards)";
  b += "</text>\n";
}

void TrackPicture::draw_colour_bar(std::string& b) const {
  const float fw = par_.x_pixels * scale_, fh = par_.y_pixels * scale_;
  const float low = par_.coloring_speed_low, high = par_.coloring_speed_high;
  // range 0 at the bottom, 39 (no upper limit) at the top
  const float bar_x = kLeft + fw + kBarGap;
  // Forty cells fill the field height; cell + 0.5 overlaps each neighbour so no seam shows between
  // cells rounded to tenths.
  const float cell = fh / static_cast<float>(kScaledRanges);
  for (int i = 0; i < kScaledRanges; ++i)
    rect_at(b, bar_x, kTop + fh - static_cast<float>(i + 1) * cell, kBarWidth, cell + 0.5f,
            scaled_range_colour(ScaledPalette::Real, i));
  // A label every ten ranges, the top one being high with a plus, since range 39 has no upper
  // limit. Low 0 and high 2 give 0, 0.5, 1, 1.5 and 2+.
  for (int i = 0; i <= kScaledRanges; i += 10) {
    const float y = kTop + fh - static_cast<float>(i) * cell;
    const float v = i < kScaledRanges ? scaled_palette_threshold(i, low, high) : high;
    text_at(b, bar_x + kBarWidth + 4.0f, y + 4.0f, "start", svg_number(v) + (i == kScaledRanges ? "+" : ""));
  }
  text_at(b, bar_x + kBarWidth / 2.0f, kTop - 9.0f, "middle", "m/s");
}

std::int64_t TrackPicture::draw_histogram(std::string& b, const RealTrajectoryStore& reals) const {
  const float fw = par_.x_pixels * scale_, fh = par_.y_pixels * scale_;
  const float low = par_.coloring_speed_low, high = par_.coloring_speed_high;
  std::array<std::int64_t, kScaledRanges> counts{};
  std::int64_t not_a_number = 0;
  for (std::int32_t k = 1; k <= reals.traj_no; ++k) {
    const int r = scaled_palette_range(std::fabs(averages_.traj_average_speed(k)), low, high);
    // Not-a-number speeds are counted for the caption; below-low speeds join range 0, whose colour
    // they take.
    if (r == kNoRange)
      ++not_a_number;
    else
      ++counts[static_cast<std::size_t>(r == kBelowLow ? 0 : r)];
  }
  // At least 1, so an empty histogram divides by 1 and draws no bars.
  const std::int64_t most = std::max<std::int64_t>(1, *std::max_element(counts.begin(), counts.end()));
  const float hist_top = kTop + fh + kHistogramGap, hist_bottom = hist_top + kHistogramHeight;
  const float bin = fw / static_cast<float>(kScaledRanges);
  for (int i = 0; i < kScaledRanges; ++i) {
    // Heights scale to the fullest range: with most 20, a range of 5 gets 140 x 5 / 20 = 35 units.
    const float bar = kHistogramHeight * static_cast<float>(counts[static_cast<std::size_t>(i)]) /
                      static_cast<float>(most);
    // Empty ranges draw nothing.
    if (bar > 0.0f)
      rect_at(b, kLeft + static_cast<float>(i) * bin, hist_bottom - bar, bin, bar,
              scaled_range_colour(ScaledPalette::Real, i));
  }
  b += "<g stroke=\"#000000\" stroke-width=\"1\">\n";
  line_at(b, kLeft, hist_bottom, kLeft + fw, hist_bottom);
  line_at(b, kLeft, hist_top, kLeft, hist_bottom);
  b += "</g>\n";
  text_at(b, kLeft - 8.0f, hist_top + 4.0f, "end", svg_number(static_cast<double>(most)));
  text_at(b, kLeft - 8.0f, hist_bottom + 4.0f, "end", "0");
  for (int i = 0; i <= kScaledRanges; i += 10) {
    const float v = i < kScaledRanges ? scaled_palette_threshold(i, low, high) : high;
    text_at(b, kLeft + static_cast<float>(i) * bin, hist_bottom + 16.0f, "middle", svg_number(v));
  }
  text_at(b, kLeft + fw / 2.0f, hist_top - 6.0f, "middle", "trajectories by average speed (m/s)");
  // Returned for the caption's grey count.
  return not_a_number;
}

void TrackPicture::draw_caption(std::string& b, const RealTrajectoryStore& reals, std::int64_t not_a_number) const {
  const float fh = par_.y_pixels * scale_;
  const float caption_y = kTop + fh + kHistogramGap + kHistogramHeight + 40.0f;
  text_at(b, kLeft, caption_y, "start", options_.caption);
  // points_ counts only the points accept drew, so this needs every accept call to have run first.
  std::string counts_line = std::to_string(reals.traj_no) + " real trajectories (" +
                            std::to_string(steps_.suspects.size()) + " suspect, dashed), " + std::to_string(points_) +
                            " points, " + std::to_string(steps_.total_imaginary_points()) + " of them imaginary";
  if (not_a_number > 0) counts_line += ", " + std::to_string(not_a_number) + " without an average speed (grey)";
  text_at(b, kLeft, caption_y + 18.0f, "start", counts_line);
}

void TrackPicture::finish(const RealTrajectoryStore& reals) {
  std::string& b = buf_;
  b.clear();
  // Closes the trajectories group the constructor opened.
  b += "</g>\n";
  draw_frame_and_axes(b);
  draw_colour_bar(b);
  const std::int64_t not_a_number = draw_histogram(b, reals);
  draw_caption(b, reals, not_a_number);
  b += "</svg>";
  out_.text(b);
}

}  // namespace trajid
