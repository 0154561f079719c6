// Reading recordings stored as images: TIFF stacks of every supported kind, directories and
// patterns of TIFF or PNG frames in natural order, colour channels, and every refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "detection/file_sequence.h"
#include "detection/image_source.h"
#include "detection/natural_order.h"
#include "detection_fixtures.h"

namespace trajid::detection {
namespace {

using test::ImageDir;
using test::pattern_page;
using test::pattern_value;
using test::TiffPage;

// Every pixel of frame index i as expected from pattern_page (sample s).
void expect_pattern(ImageSource& source, std::int32_t i, std::uint32_t page, std::uint16_t bits, std::uint32_t s = 0) {
  Image img;
  source.read(i, img);
  // ASSERT inside this void helper returns only from the helper, so a caller's later checks still
  // run while the whole test is still marked failed.
  ASSERT_EQ(img.width, 4);
  ASSERT_EQ(img.height, 3);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x)
      ASSERT_EQ(img.row(static_cast<std::int32_t>(y))[x], static_cast<float>(pattern_value(page, x, y, s, bits)))
          << "frame " << i << " pixel " << x << "," << y;
}

// One TIFF stack layout to write: sample depth, byte order as passed to write_tiff ('l' for
// little-endian, 'b' for big-endian), libtiff compression code, and whether pages are stored in
// tiles instead of strips.
struct StackCase {
  const char* name;
  std::uint16_t bits;
  char order;
  std::uint16_t compression;
  bool tiled;
};

TEST(DetectionReading, TiffStacksOfEveryKindReadPageByPage) {
  // Between them the cases cover both byte orders, three compression schemes, tiled storage and
  // both 8- and 16-bit depths, so a failure under SCOPED_TRACE points at one decoding path.
  const StackCase cases[] = {
      {"8-bit little-endian", 8, 'l', COMPRESSION_NONE, false},
      {"8-bit big-endian", 8, 'b', COMPRESSION_NONE, false},
      {"16-bit little-endian", 16, 'l', COMPRESSION_NONE, false},
      {"16-bit big-endian", 16, 'b', COMPRESSION_NONE, false},
      {"16-bit LZW", 16, 'b', COMPRESSION_LZW, false},
      {"16-bit deflate", 16, 'l', COMPRESSION_ADOBE_DEFLATE, false},
      {"8-bit PackBits", 8, 'l', COMPRESSION_PACKBITS, false},
      {"16-bit tiled", 16, 'b', COMPRESSION_NONE, true},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so each case writes into its own ImageDir and sees none of the
    // earlier files.
    ImageDir dir;
    std::vector<TiffPage> pages;
    // Page p carries pattern p, so finding pattern i when reading frame i shows that the right
    // page was decoded.
    for (std::uint32_t p = 0; p < 3; ++p) {
      pages.push_back(pattern_page(p, c.bits));
      pages.back().compression = c.compression;
      pages.back().tiled = c.tiled;
    }
    test::write_tiff(dir.path("stack.tif"), pages, c.order);
    const auto source = open_image_source(dir.path("stack.tif"), Channel{});
    ASSERT_EQ(source->frames(), 3);
    EXPECT_EQ(source->width(), 4);
    EXPECT_EQ(source->height(), 3);
    // Reading frame 2 before frames 0 and 1 checks that any page can be reached directly, not only
    // by reading forward.
    expect_pattern(*source, 2, 2, c.bits);  // out of order, then in order
    expect_pattern(*source, 0, 0, c.bits);
    expect_pattern(*source, 1, 1, c.bits);
  }
}

TEST(DetectionReading, ColourChannelsOfRgbTiff) {
  ImageDir dir;
  // Two pages of three samples per pixel: the third argument of pattern_page gives the sample
  // count.
  test::write_tiff(dir.path("rgb.tif"), {pattern_page(0, 16, 3), pattern_page(1, 16, 3)});
  for (std::uint32_t s = 0; s < 3; ++s) {
    // Channels "1" to "3" pick samples 0 to 2, and each must match the pattern of its own sample
    // s.
    const auto source = open_image_source(dir.path("rgb.tif"), parse_channel(std::to_string(s + 1)));
    expect_pattern(*source, 1, 1, 16, s);
  }
  const auto red = open_image_source(dir.path("rgb.tif"), parse_channel("red"));
  expect_pattern(*red, 0, 0, 16, 0);
  // "gray" on a colour image averages the samples instead of picking one of them.
  const auto gray = open_image_source(dir.path("rgb.tif"), parse_channel("gray"));
  Image img;
  gray->read(0, img);
  // In a frame 4 pixels wide, index 5 is x 1, y 1 (1 * 4 + 1), the pixel the expected value is
  // computed for.
  EXPECT_FLOAT_EQ(img.pixels[5], static_cast<float>(pattern_value(0, 1, 1, 0, 16) + 100));  // mean of +0, +100, +200
}

TEST(DetectionReading, ImageJHyperstackTakesFramesOfOneChannelAtTheFirstSlice) {
  // 2 channels, 2 slices, 3 frames: pages in channel, slice, frame order.
  ImageDir dir;
  std::vector<TiffPage> pages;
  // Page p holds pattern p, so the expected page shows which page a frame was mapped to. Page
  // index = channel + channels * (slice + slices * frame), all counted from 0.
  for (std::uint32_t p = 0; p < 12; ++p) pages.push_back(pattern_page(p, 16));
  // The ImageJ description goes on the first page, and its counts 2 x 2 x 3 = 12 match the pages
  // written.
  pages[0].description = "ImageJ=1.54f\nimages=12\nchannels=2\nslices=2\nframes=3\nhyperstack=true\n";
  test::write_tiff(dir.path("hyper.tif"), pages);
  // Here "2" selects the second ImageJ channel of the hyperstack, not the second sample of a
  // pixel.
  const auto ch2 = open_image_source(dir.path("hyper.tif"), parse_channel("2"));
  ASSERT_EQ(ch2->frames(), 3);
  expect_pattern(*ch2, 0, 1, 16);  // c2 z1 t1
  expect_pattern(*ch2, 2, 9, 16);  // c2 z1 t3: 1 + 2 * (0 + 2 * 2)
  // With no channel given, the first ImageJ channel is used: frame 2 of it is 0 + 2 * (0 + 2 * 1)
  // = page 4.
  const auto gray = open_image_source(dir.path("hyper.tif"), Channel{});
  expect_pattern(*gray, 1, 4, 16);  // c1 z1 t2
  // A plain stack of slices: every slice a frame.
  pages.resize(5);
  pages[0].description = "ImageJ=1.54f\nimages=5\nslices=5\n";
  test::write_tiff(dir.path("slices.tif"), pages);
  const auto slices = open_image_source(dir.path("slices.tif"), Channel{});
  ASSERT_EQ(slices->frames(), 5);
  expect_pattern(*slices, 3, 3, 16);
}

TEST(DetectionReading, PngFramesOfADirectoryInNaturalOrder) {
  ImageDir dir;
  const std::uint32_t numbers[] = {10, 2, 1};  // written out of order; read 1, 2, 10
  for (const std::uint32_t n : numbers) {
    TiffPage p = pattern_page(n, 16);
    // Each PNG holds the pattern for its own number, so the expected page number is also the
    // file's number.
    test::write_png(dir.path("frame" + std::to_string(n) + ".png"), 4, 3, 16, 1, p.values);
  }
  // A dot file in the directory is passed over without error, unlike notes.txt in the refusals
  // below.
  std::ofstream(dir.path(".hidden")) << "passed over";
  const auto source = open_image_source(dir.root(), Channel{});
  ASSERT_EQ(source->frames(), 3);
  expect_pattern(*source, 0, 1, 16);
  expect_pattern(*source, 1, 2, 16);
  expect_pattern(*source, 2, 10, 16);
  // The pattern matches frame1.png and frame10.png but not frame2.png, and the matches keep
  // natural order, so index 1 is frame10.
  const auto matched = open_image_source(dir.path("frame1*.png"), Channel{});
  ASSERT_EQ(matched->frames(), 2);
  expect_pattern(*matched, 1, 10, 16);
}

TEST(DetectionReading, PngColourAndGreyWithAlpha) {
  ImageDir dir;
  // Four samples per pixel, so "green" below is sample 1.
  const TiffPage rgba = pattern_page(0, 8, 4);
  test::write_png(dir.path("rgba.png"), 4, 3, 8, 4, rgba.values);
  const auto green = open_image_source(dir.path("rgba.png"), parse_channel("green"));
  ASSERT_EQ(green->frames(), 1);
  expect_pattern(*green, 0, 0, 8, 1);
  const TiffPage ga = pattern_page(0, 8, 2);
  test::write_png(dir.path("ga.png"), 4, 3, 8, 2, ga.values);
  // Grey with alpha, opened with no channel, gives the grey sample 0.
  expect_pattern(*open_image_source(dir.path("ga.png"), Channel{}), 0, 0, 8, 0);
  const TiffPage grey = pattern_page(0, 16);  // interlaced: its rows come in seven passes
  test::write_interlaced_png(dir.path("adam7.png"), 4, 3, grey.values);
  expect_pattern(*open_image_source(dir.path("adam7.png"), Channel{}), 0, 0, 16, 0);
}

// A file named on its own is read as its first bytes show, whatever its name says; the
// frames of a directory are told by their extensions, in any letter case.
TEST(DetectionReading, FormatOfAFileByItsBytesOfFramesByTheirNames) {
  ImageDir dir;
  // PNG bytes under an extension that names no format must still be read as a PNG.
  test::write_png(dir.path("shot.img"), 4, 3, 16, 1, pattern_page(4, 16).values);
  // TIFF bytes under a .png name must still open as a TIFF stack of two pages.
  test::write_tiff(dir.path("stack.png"), {pattern_page(5, 16), pattern_page(6, 16)});
  expect_pattern(*open_image_source(dir.path("shot.img"), Channel{}), 0, 4, 16);
  const auto stack = open_image_source(dir.path("stack.png"), Channel{});
  ASSERT_EQ(stack->frames(), 2);
  expect_pattern(*stack, 1, 6, 16);
  ImageDir frames;
  // Upper-case and mixed-case extensions must both count as TIFF frames of the directory.
  test::write_tiff(frames.path("f1.TIF"), {pattern_page(1, 16)});
  test::write_tiff(frames.path("f2.Tiff"), {pattern_page(2, 16)});
  const auto sequence = open_image_source(frames.root(), Channel{});
  ASSERT_EQ(sequence->frames(), 2);
  expect_pattern(*sequence, 1, 2, 16);
  // The description must report how many files were found and what kind they are.
  EXPECT_NE(sequence->description().find("2 TIFF file(s)"), std::string::npos) << sequence->description();
}

TEST(DetectionReading, NaturalOrder) {
  // Runs of digits compare by value (2 before 10, 002 before 10), and other characters compare one
  // by one. In frame1.png against frame1a.png, '.' sorts before 'a'.
  const std::pair<const char*, const char*> ordered[] = {
      {"frame2.tif", "frame10.tif"}, {"a1b2", "a1b10"}, {"frame002", "frame10"}, {"img9", "img10"}, {"a", "b"},
      {"frame1.png", "frame1a.png"}, {"x1", "x01"},  // equal values: the shorter run of digits first
  };
  for (const auto& [a, b] : ordered) {
    EXPECT_TRUE(natural_less(a, b)) << a << " < " << b;
    // The reverse check makes sure the order is strict, so natural_less never holds both ways for
    // a pair.
    EXPECT_FALSE(natural_less(b, a)) << b << " < " << a;
  }
  // A name is never less than itself, as sorting with a strict weak order requires.
  EXPECT_FALSE(natural_less("frame7", "frame7"));
}

// Writes what a case needs and names the source to open.
struct Refusal {
  const char* name;
  // Receives the scratch directory of its case and returns the path, pattern or directory to open.
  std::string (*make)(const ImageDir& dir);
  // Channel name passed to parse_channel when the source is opened.
  const char* channel;
  std::vector<std::string> message;  // parts the error must hold ("@" stands for the scratch directory)
};

TEST(DetectionReading, RefusalsNameTheFileAndTheFrame) {
  // Each error must name the file at fault and, where one applies, the frame, counted from 1.
  const std::vector<Refusal> cases = {
      {"not an image",
       [](const ImageDir& d) {
         // Plain text under a .tif name matches neither signature, so the refusal names both
         // formats.
         std::ofstream(d.path("x.tif")) << "hello";
         return d.path("x.tif");
       },
       "gray",
       {"x.tif", "neither a TIFF", "a PNG"}},
      {"garbage after a TIFF signature",
       [](const ImageDir& d) {
         // The explicit length 11 keeps the embedded NUL. The file starts with a TIFF signature,
         // and the bytes after it form no valid header.
         std::ofstream(d.path("g.tif"), std::ios::binary) << std::string("II*\0garbage", 11);
         return d.path("g.tif");
       },
       "gray",
       {"g.tif", "not a readable TIFF"}},
      {"1-bit pixels",
       [](const ImageDir& d) {
         TiffPage p = pattern_page(0, 8);
         // A bilevel page must be refused, and the message must name its depth.
         p.bits = 1;
         p.values.assign(2, 0);
         test::write_tiff(d.path("bits.tif"), {p});
         return d.path("bits.tif");
       },
       "gray",
       {"bits.tif", "frame 1", "1-bit"}},
      {"32-bit integers",
       [](const ImageDir& d) {
         TiffPage p = pattern_page(0, 16);
         p.bits = 32;
         // Pages of 32-bit signed integer samples must be refused, and the message must name that
         // sample type.
         p.format = SAMPLEFORMAT_INT;
         test::write_tiff(d.path("int32.tif"), {p});
         return d.path("int32.tif");
       },
       "gray",
       {"int32.tif", "frame 1", "32-bit integer"}},
      {"pages of different sizes",
       [](const ImageDir& d) {
         TiffPage big = pattern_page(1, 16);
         // The second page is 5 pixels wide (15 values for 5 x 3) while the first is 4 x 3. The
         // message must give both sizes.
         big.width = 5;
         big.values.assign(15, 3);
         test::write_tiff(d.path("sizes.tif"), {pattern_page(0, 16), big});
         return d.path("sizes.tif");
       },
       "gray",
       {"sizes.tif", "frame 2", "5 x 3", "4 x 3"}},
      {"PNG frames of different sizes",
       [](const ImageDir& d) {
         test::write_png(d.path("f1.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
         // The second PNG is 3 x 3, but the first frame fixes 4 x 3 for the whole recording.
         test::write_png(d.path("f2.png"), 3, 3, 8, 1, std::vector<std::uint32_t>(9, 1));
         return d.root();
       },
       "gray",
       {"f2.png", "frame 2", "3 x 3"}},
      {"empty directory", [](const ImageDir& d) { return d.root(); }, "gray", {"@", "no image files"}},
      {"pattern matching nothing",
       [](const ImageDir& d) { return d.path("*.tif"); },
       "gray",
       {"*.tif", "no file matches"}},
      {"TIFF and PNG mixed",
       [](const ImageDir& d) {
         // TIFF and PNG frames in one directory are refused together, and the message names one
         // file of each kind.
         test::write_tiff(d.path("a1.tif"), {pattern_page(0, 8)});
         test::write_png(d.path("a2.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
         return d.root();
       },
       "gray",
       {"mixed TIFF and PNG", "a1.tif", "a2.png"}},
      {"a file that is no frame",
       [](const ImageDir& d) {
         test::write_tiff(d.path("a1.tif"), {pattern_page(0, 8)});
         // A file in the directory that is no image is refused rather than skipped, and the
         // message points to a pattern as a way to choose frames.
         std::ofstream(d.path("notes.txt")) << "exposure 2 ms";
         return d.root();
       },
       "gray",
       {"notes.txt", "neither a TIFF", "pattern"}},
      {"a multi-page TIFF among frames",
       [](const ImageDir& d) {
         test::write_tiff(d.path("a1.tif"), {pattern_page(0, 8)});
         // Each file of a sequence must hold a single page, so a two-page TIFF as frame 2 is
         // refused.
         test::write_tiff(d.path("a2.tif"), {pattern_page(0, 8), pattern_page(1, 8)});
         return d.root();
       },
       "gray",
       {"a2.tif", "frame 2", "2 pages"}},
      {"a PNG frame that is not a PNG",
       [](const ImageDir& d) {
         test::write_png(d.path("f1.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
         // A .png name with text inside passes the listing but fails when frame 2 is decoded.
         std::ofstream(d.path("f2.png")) << "not really";
         return d.root();
       },
       "gray",
       {"f2.png", "frame 2", "not a readable PNG"}},
      {"a channel the image lacks",
       [](const ImageDir& d) {
         // A page with one grey sample has no green sample, so asking for green is refused at
         // frame 1.
         test::write_tiff(d.path("grey.tif"), {pattern_page(0, 8)});
         return d.path("grey.tif");
       },
       "green",
       {"grey.tif", "frame 1", "channel green"}},
      {"ImageJ images beyond the pages",
       [](const ImageDir& d) {
         TiffPage p = pattern_page(0, 16);
         // The description claims 40 images for a file of 2 pages, and the refusal must name both
         // counts.
         p.description = "ImageJ=1.54f\nimages=40\nslices=40\n";
         test::write_tiff(d.path("big.tif"), {p, pattern_page(1, 16)});
         return d.path("big.tif");
       },
       "gray",
       {"big.tif", "40 images", "2 pages"}},
      {"no such file",
       [](const ImageDir& d) { return d.path("missing.tif"); },
       "gray",
       {"missing.tif", "no such file"}},
      {"ImageJ counts whose product overflows",
       [](const ImageDir& d) {
         TiffPage p = pattern_page(0, 8);
         // Each count exceeds 32 bits, and their product is about 1.5 x 2^64, beyond 64 bits. The
         // message must quote both counts as written, along with the 2 pages.
         p.description = "ImageJ=1.53t\nimages=2\nslices=4294967297\nframes=6442450943\n";
         test::write_tiff(d.path("counts.tif"), {p, pattern_page(1, 8)});
         return d.path("counts.tif");
       },
       "gray",
       {"counts.tif: frame 1", "4294967297 slice(s) x 6442450943 frame(s)", "2 pages"}},
      {"stack pages of 8 and 16 bits",
       [](const ImageDir& d) {
         // Every page of a stack must share the first page's sample type, so the 16-bit second
         // page is refused.
         test::write_tiff(d.path("depths.tif"), {pattern_page(0, 8), pattern_page(1, 16)});
         return d.path("depths.tif");
       },
       "gray",
       {"depths.tif: frame 2", "16-bit unsigned integer samples, the first frame's are 8-bit unsigned integer"}},
      {"PNG frames of 8 and 16 bits",
       [](const ImageDir& d) {
         test::write_png(d.path("f1.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
         test::write_png(d.path("f2.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
         // Two 8-bit frames come before a 16-bit third. The message names frame 3 and compares it
         // with the first frame's depth.
         test::write_png(d.path("f3.png"), 4, 3, 16, 1, std::vector<std::uint32_t>(12, 1));
         return d.root();
       },
       "gray",
       {"f3.png (frame 3)", "16-bit unsigned integer samples, the first frame's are 8-bit"}},
      {"TIFF frames of unsigned and signed samples",
       [](const ImageDir& d) {
         TiffPage p = pattern_page(1, 16);
         // The same depth with signed samples in the second file still counts as a different
         // sample type.
         p.format = SAMPLEFORMAT_INT;
         test::write_tiff(d.path("a1.tif"), {pattern_page(0, 16)});
         test::write_tiff(d.path("a2.tif"), {p});
         return d.root();
       },
       "gray",
       {"a2.tif (frame 2)", "16-bit signed integer samples"}},
      {"a FIFO as the source",
       [](const ImageDir& d) {
         // A named pipe given directly as the source must be refused as not a regular file.
         mkfifo(d.path("live.tif").c_str(), 0600);
         return d.path("live.tif");
       },
       "gray",
       {"live.tif", "not a regular file"}},
      {"a FIFO among the frames",
       [](const ImageDir& d) {
         test::write_tiff(d.path("a1.tif"), {pattern_page(0, 8)});
         // The same file-type check must apply to an entry found while listing a directory.
         mkfifo(d.path("a2.tif").c_str(), 0600);
         return d.root();
       },
       "gray",
       {"a2.tif", "not a regular file"}},
      {"a FIFO matched by a pattern",
       [](const ImageDir& d) {
         test::write_tiff(d.path("a1.tif"), {pattern_page(0, 8)});
         // The check must also apply to a file matched by a pattern.
         mkfifo(d.path("a2.tif").c_str(), 0600);
         return d.path("a*.tif");
       },
       "gray",
       {"a2.tif", "not a regular file"}},
      {"a newline in the name of a damaged TIFF",
       [](const ImageDir& d) {
         // The newline in the name must appear escaped as \n in the message, which the
         // control-character check below also enforces.
         std::ofstream(d.path("g\n.tif"), std::ios::binary) << std::string("II*\0garbage", 11);
         return d.path("g\n.tif");
       },
       "gray",
       {"g\\n.tif", "not a readable TIFF"}},
      {"control characters in the names of frames",
       [](const ImageDir& d) {
         test::write_png(d.path("f1\t.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
         // The names carry a tab and byte 0x01. Only the failing f2 is reported, and its message
         // must show \x01 and \n escaped.
         std::ofstream(d.path("f2\x01\n.png")) << "not really";
         return d.root();
       },
       "gray",
       {"f2\\x01\\n.png (frame 2)", "not a readable PNG"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDir dir;
    // Runs after the fresh ImageDir exists, so each case opens only its own files.
    const std::string source = c.make(dir);
    try {
      const auto s = open_image_source(source, parse_channel(c.channel));
      Image img;
      // Every frame is read, because some refusals come only when a frame is decoded rather than
      // when the source is opened.
      for (std::int32_t i = 0; i < s->frames(); ++i) s->read(i, img);
      // Reached only when neither opening nor any read threw.
      ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
      for (std::string part : c.message) {
        // "@" stands for the scratch directory, whose path is known only at run time.
        if (part == "@") part = dir.root();
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << "\n  lacks: " << part;
      }
      // No byte below 0x20 and no 0x7f may reach the message, so names holding control characters
      // must arrive escaped.
      for (const char ch : std::string(e.what()))
        EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << "a control character in: " << e.what();
    }
  }
}

TEST(DetectionReading, TruncatedStackNamesTheFrame) {
  ImageDir dir;
  const std::string path = dir.path("cut.tif");
  test::write_directories_first_tiff(path, 8, 8, 3);
  const auto whole = open_image_source(path, Channel{});
  Image img;
  whole->read(2, img);
  // The last page reads whole before the cut, so any later failure comes from the truncation
  // alone.
  EXPECT_EQ(img.pixels.back(), 3.0f);
  // Cutting 20 bytes leaves the page chain readable (3 frames still open) but takes data from the
  // last page.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 20);  // into the last page
  const auto source = open_image_source(path, Channel{});
  ASSERT_EQ(source->frames(), 3);
  source->read(1, img);
  // Frame 2 lies before the cut and still reads correctly.
  EXPECT_EQ(img.pixels.front(), 2.0f);
  try {
    source->read(2, img);
    ADD_FAILURE() << "no error";
  } catch (const ImageError& e) {
    // Reading the damaged page must fail with the file name and the 1-based frame 3.
    EXPECT_NE(std::string(e.what()).find("cut.tif: frame 3: truncated"), std::string::npos) << e.what();
  }
}

// Sets TRAJID_MAX_FRAME_PIXELS (or leaves it unset) while it lives.
class MaxFramePixels {
 public:
  // Saves any current value first so the destructor can put it back. A nullptr value leaves the
  // variable unset for this object's lifetime.
  explicit MaxFramePixels(const char* value) {
    if (const char* was = std::getenv("TRAJID_MAX_FRAME_PIXELS")) previous_ = was;
    if (value != nullptr)
      setenv("TRAJID_MAX_FRAME_PIXELS", value, 1);
    else
      unsetenv("TRAJID_MAX_FRAME_PIXELS");
  }
  // Restores the saved value, or unsets the variable if none was saved, so later tests see the
  // environment as it was.
  ~MaxFramePixels() {
    if (previous_)
      setenv("TRAJID_MAX_FRAME_PIXELS", previous_->c_str(), 1);
    else
      unsetenv("TRAJID_MAX_FRAME_PIXELS");
  }
  // Copying is deleted so the environment is restored exactly once.
  MaxFramePixels(const MaxFramePixels&) = delete;
  MaxFramePixels& operator=(const MaxFramePixels&) = delete;

 private:
  // Empty when the variable was unset at construction.
  std::optional<std::string> previous_;
};

// A file of a few bytes can declare a frame of any size: what it declares is checked
// against the limit before anything is allocated, and a frame over it is refused with its
// size, the limit and how to raise it; one within it is read.
TEST(DetectionReading, FramesBeyondTheLimitAreRefusedBeforeTheyAreRead) {
  struct Case {
    const char* name;
    const char* limit;  // TRAJID_MAX_FRAME_PIXELS, or unset
    std::string (*make)(const ImageDir& dir);
    std::vector<std::string> message;  // empty: the frame is read
  };
  const auto float_samples = [](const ImageDir& d) {  // 4 x 3 pixels of ten 32-bit samples: 480 bytes
    TiffPage p = pattern_page(0, 32, 10);
    p.format = SAMPLEFORMAT_IEEEFP;
    test::write_tiff(d.path("ten.tif"), {p});
    return d.path("ten.tif");
  };
  const auto grey_png = [](const ImageDir& d) {
    test::write_png(d.path("small.png"), 4, 3, 8, 1, std::vector<std::uint32_t>(12, 1));
    return d.path("small.png");
  };
  // Every invalid setting gets the same message, which states the accepted range of 1 to 2^40.
  const std::vector<std::string> bad_limit = {"TRAJID_MAX_FRAME_PIXELS=", "a whole number from 1 to 1099511627776"};
  // When unset, the limit is 67108864 pixels. The byte budget is 16 bytes per allowed pixel:
  // 67108864 x 16 = 1073741824, 12 x 16 = 192, and 30 x 16 = 480, which equals the 480 bytes of
  // ten.tif, so equality is still accepted.
  const Case cases[] = {
      {"a TIFF declaring 40000 x 40000",
       nullptr,
       [](const ImageDir& d) {
         test::write_tiff_declaring(d.path("huge.tif"), 40000, 40000);
         return d.path("huge.tif");
       },
       {"huge.tif: frame 1", "40000 x 40000 = 1600000000 pixels", "limit of 67108864 pixels",
        "TRAJID_MAX_FRAME_PIXELS=N"}},
      {"a PNG declaring 60000 x 60000",
       nullptr,
       [](const ImageDir& d) {
         test::write_png_declaring(d.path("huge.png"), 60000, 60000);
         return d.path("huge.png");
       },
       {"huge.png (frame 1)", "60000 x 60000 = 3600000000 pixels", "limit of 67108864 pixels"}},
      {"a tiled TIFF of tiles of 65536 x 65536",
       nullptr,
       [](const ImageDir& d) {
         // The image is only 16 x 16, but its declared 65536 x 65536 tiles would take over 4 GiB
         // to decode, so the byte limit refuses it.
         test::write_tiff_declaring(d.path("tiles.tif"), 16, 16, 65536);
         return d.path("tiles.tif");
       },
       {"tiles.tif: frame 1", "takes 4294967552 bytes to decode", "limit of 1073741824"}},
      {"a PNG of 12 pixels over a limit of 11", "11", grey_png, {"4 x 3 = 12 pixels", "limit of 11 pixels"}},
      {"a PNG of 12 pixels within a limit of 12", "12", grey_png, {}},
      {"ten float samples over the memory of 12 pixels",
       "12",
       float_samples,
       {"ten.tif: frame 1", "takes 480 bytes to decode, more than the limit of 192"}},
      {"ten float samples within the memory of 30 pixels", "30", float_samples, {}},
      {"a limit that is no number", "many", grey_png, bad_limit},
      {"a limit of 0", "0", grey_png, bad_limit},
      {"an empty limit", "", grey_png, bad_limit},
      {"a limit beyond 2^40", "1099511627777", grey_png, bad_limit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDir dir;
    const std::string source = c.make(dir);
    // Set after make and before opening, and restored at the end of each iteration, so only this
    // case's open and read see its limit.
    const MaxFramePixels limit(c.limit);
    try {
      const auto s = open_image_source(source, Channel{});
      Image img;
      // A refusal may come at open or at this read, and both land in the catch below.
      s->read(0, img);
      // Reached only when nothing threw, which is right only for cases with no expected message.
      EXPECT_TRUE(c.message.empty()) << "read";
    } catch (const ImageError& e) {
      EXPECT_FALSE(c.message.empty()) << e.what();
      for (const std::string& part : c.message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << "\n  lacks: " << part;
    }
  }
}

// A stack whose chain of pages breaks off is refused when it is opened, naming the first
// frame lost, instead of being read as a shorter recording.
TEST(DetectionReading, StackCutShortIsRefusedNamingTheFrame) {
  struct Case {
    const char* name;
    std::uint32_t pages;
    const char* description;
    std::int32_t frames;  // before the cut
    std::uint32_t cut;    // in the directory of this page (from 0)
    std::vector<std::string> message;
  };
  // Each cut leaves only the pages before index cut in the chain, and the first lost frame is
  // reported. For 50 pages cut at 29, that is frame 30, and 30 of 50 is the 60 %.
  const Case cases[] = {
      {"a plain stack cut at 60 %", 50, "", 50, 29, {"cut.tif: frame 30: ", "cut short or damaged after 29 page(s)"}},
      {"a plain stack cut in its second page", 3, "", 3, 1, {"cut.tif: frame 2: ", "after 1 page(s)"}},
      {"an ImageJ stack of slices",
       5,
       "ImageJ=1.54f\nimages=5\nslices=5\n",
       5,
       2,
       {"cut.tif: frame 3: ", "after 2 page(s)", "ImageJ's description lists 5 images"}},
      {"an ImageJ hyperstack of 2 channels",
       6,
       "ImageJ=1.54f\nimages=6\nchannels=2\nframes=3\nhyperstack=true\n",
       3,
       4,
       {"cut.tif: frame 3 (page 5): ", "after 4 page(s)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDir dir;
    std::vector<TiffPage> pages;
    for (std::uint32_t p = 0; p < c.pages; ++p) pages.push_back(pattern_page(p, 8));
    // An empty description leaves a plain stack with no ImageJ metadata.
    pages[0].description = c.description;
    const std::string path = dir.path("cut.tif");
    test::write_tiff(path, pages);
    // The intact file must open with the expected frame count, so the refusal below comes from the
    // cut alone.
    ASSERT_EQ(open_image_source(path, Channel{})->frames(), c.frames);
    // In the hyperstack, frame 3 of channel 1 is page 0 + 2 * 2 = 4 from 0, or page 5 counting
    // from 1, which a cut in page 4's directory loses.
    test::cut_in_directory(path, c.cut);
    try {
      // The refusal must come when the file is opened, before any frame is read.
      open_image_source(path, Channel{});
      ADD_FAILURE() << "no error";
    } catch (const ImageError& e) {
      for (const std::string& part : c.message)
        EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what() << "\n  lacks: " << part;
    }
  }
}

}  // namespace
}  // namespace trajid::detection
