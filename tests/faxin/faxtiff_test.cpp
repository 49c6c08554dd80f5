// SPDX-License-Identifier: GPL-2.0-or-later
// The TIFF handling of tarnwell-faxin on files made by the receivers' own tools: what a
// TIFF fax says about itself, raw G3 pages combined with their data kept as received,
// and the damaged files that are refused.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fax_files.h"
#include "faxtiff.h"

namespace tarnwell {
namespace {

using faxin::CombineG3Pages;
using faxin::FaxTiffInfo;
using faxin::G3Page;
using faxin::ReadFaxTiff;
using testing::ReadFileBytes;
using testing::ScratchDir;

class FaxTiff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::FaxToolsPresent()) GTEST_SKIP() << "netpbm, pbm2g3 or libtiff's tools missing";
  }
  ScratchDir dir;
};

TEST_F(FaxTiff, PagesResolutionCodingAndTags) {
  struct Case {
    testing::TiffFaxRecipe Recipe;
    bool TwoD;
  };
  testing::TiffFaxRecipe normal2d;
  normal2d.Pages = 3;
  normal2d.Fine = false;
  normal2d.Coding = "g3:2d";
  normal2d.Seconds = "";
  normal2d.Params = "";
  normal2d.DateTime = "";
  testing::TiffFaxRecipe fineG4;
  fineG4.Coding = "g4";
  fineG4.Description = "";
  const Case cases[] = {{testing::TiffFaxRecipe{}, false}, {normal2d, true}, {fineG4, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Recipe.Coding);
    const std::string path = testing::TiffFax(dir, "fax" + std::to_string(++n) + ".tif", c.Recipe);
    FaxTiffInfo info;
    std::string problem;
    ASSERT_TRUE(ReadFaxTiff(ReadFileBytes(path), info, problem)) << problem;
    EXPECT_EQ(info.Pages, static_cast<std::uint32_t>(c.Recipe.Pages));
    EXPECT_EQ(info.Fine, c.Recipe.Fine);
    EXPECT_EQ(info.TwoDimensional, c.TwoD);
    EXPECT_EQ(info.Description.value_or("(none)"),
              c.Recipe.Description.empty() ? "(none)" : c.Recipe.Description);
    EXPECT_EQ(info.Received.has_value(), !c.Recipe.DateTime.empty());
    if (info.Received) {
      EXPECT_EQ(info.Received->Month, 3);
      EXPECT_EQ(info.Received->Day, 7);
      EXPECT_EQ(info.Received->Hour, 8);
      EXPECT_EQ(info.Received->Minute, 41);
    }
    EXPECT_EQ(info.ReceiveSeconds.value_or(0), c.Recipe.Seconds.empty() ? 0u : 75u);
    EXPECT_EQ(info.BitRate.value_or(0), c.Recipe.Params.empty() ? 0u : 14400u);
  }
}

TEST_F(FaxTiff, RefusesWhatIsNoWholeFax) {
  const std::string good = ReadFileBytes(testing::TiffFax(dir, "good.tif", {}));
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Problem;
  };
  const Case cases[] = {
      {"text", "Date  Time  Xfer\r\n", "not a TIFF file"},
      {"empty", "", "not a TIFF file"},
      {"header only", good.substr(0, 8), "truncated"},
      {"cut in the page data", good.substr(0, good.size() / 2), "truncated"},
      {"last bytes missing", good.substr(0, good.size() - 40), "truncated"},
  };
  for (const Case& c : cases) {
    FaxTiffInfo info;
    std::string problem;
    EXPECT_FALSE(ReadFaxTiff(c.Bytes, info, problem)) << c.Name;
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Name << ": " << problem;
  }
}

TEST_F(FaxTiff, CombinesRawPagesOfEitherBitOrderKeepingTheirData) {
  const std::string normal = ReadFileBytes(testing::G3Page(dir, "fn1.01", "first page"));
  const std::string reversed = ReadFileBytes(testing::G3Page(dir, "ff1.02", "second page", true));
  std::string tiff;
  bool twoD = true;
  std::string problem;
  ASSERT_TRUE(CombineG3Pages({G3Page{normal, false}, G3Page{reversed, true}}, "+49 \x01 id", tiff,
                             twoD, problem))
      << problem;
  EXPECT_FALSE(twoD);

  FaxTiffInfo info;
  ASSERT_TRUE(ReadFaxTiff(tiff, info, problem)) << problem;
  EXPECT_EQ(info.Pages, 2u);
  EXPECT_FALSE(info.Fine);
  EXPECT_EQ(info.Description.value_or(""), "+49 \x01 id");

  // Each page's strip is the page file's bytes, and it decodes to the 300 rows drawn.
  testing::WriteFileBytes(dir / "combined.tif", tiff);
  TIFF* tif = TIFFOpen((dir / "combined.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  for (const std::string* page : {&normal, &reversed}) {
    std::uint32_t rows = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
    EXPECT_EQ(rows, 300u);
    std::string strip(page->size() + 16, '\0');
    const tmsize_t got =
        TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    EXPECT_EQ(strip.substr(0, static_cast<std::size_t>(got)), *page);
    TIFFReadDirectory(tif);
  }
  TIFFClose(tif);
  EXPECT_EQ(testing::TiffPages(dir / "combined.tif"), 2);
}

TEST(FaxTiffRates, SessionParametersInBothEncodingsAndTheDcsFrame) {
  struct Case {
    std::uint32_t Params;
    std::optional<std::uint32_t> Rate;
  };
  constexpr std::uint32_t kCurrent = 1u << 21;
  const Case params[] = {
      {kCurrent | 5u << 3, 14400}, {kCurrent | 13u << 3 | 1u << 7, 33600},
      {kCurrent | 0u << 3, 2400},  {kCurrent | 14u << 3, std::nullopt},
      {3u << 1 | 1u << 4, 9600},   {5u << 1, 14400},
      {6u << 1, std::nullopt},
  };
  for (const Case& c : params)
    EXPECT_EQ(faxin::RateOfSessionParameters(c.Params), c.Rate) << c.Params;
  // As spandsp writes them, from calls at 14400 (V.17), 9600 (V.29) and 4800 (V.27ter).
  const std::pair<const char*, std::optional<std::uint32_t>> dcs[] = {
      {"00 47 1E", 14400},  {"00 46 1F 22", 14400},  {"00 63 1E", 9600},
      {"00 53 1E", 4800},   {"00 52 1F 22", 4800},   {"00 5B", 12000},
      {"00", std::nullopt}, {"zz 47", std::nullopt}, {"00 7F", std::nullopt},
  };
  for (const auto& [text, rate] : dcs) EXPECT_EQ(faxin::RateOfDcs(text), rate) << text;
}

// HylaFAX's tags: the caller's number and name after the station id, the receive time
// on every page, the rate in the current encoding; spandsp's date with slashes.
TEST_F(FaxTiff, ReceiverTagsOfEveryPage) {
  testing::TiffFaxRecipe recipe;
  recipe.Pages = 3;
  recipe.Description = "+1 555 0199 ACME\n5550199\nACME CORP";
  recipe.DateTime = "2026/12/24 08:39:24";
  recipe.Params = std::to_string((1u << 21) | (5u << 3));
  const std::string path = testing::TiffFax(dir, "hyla.tif", recipe);
  for (int page = 1; page < 3; ++page) {
    ASSERT_TRUE(
        testing::Shell("tiffset -d " + std::to_string(page) + " -s 34910 75 '" + path + "'"));
  }
  FaxTiffInfo info;
  std::string problem;
  ASSERT_TRUE(ReadFaxTiff(ReadFileBytes(path), info, problem)) << problem;
  EXPECT_EQ(info.Description.value_or(""), "+1 555 0199 ACME");
  EXPECT_EQ(info.ReceiveSeconds.value_or(0), 225u);
  EXPECT_EQ(info.BitRate.value_or(0), 14400u);
  ASSERT_TRUE(info.Received.has_value());
  EXPECT_EQ(info.Received->Month, 12);
  EXPECT_EQ(info.Received->Day, 24);
  EXPECT_EQ(info.Received->Hour, 8);
  EXPECT_EQ(info.Received->Minute, 39);
}

// A file whose last page links back to its first, and files beyond the bounds.
TEST_F(FaxTiff, RefusesALoopingPageChainAndFilesBeyondTheBounds) {
  std::string looping = ReadFileBytes(testing::TiffFax(dir, "loop.tif", {}));
  // Classic little-endian TIFF: the first directory's offset at byte 4; each directory
  // a count, 12 bytes an entry, then the next one's offset.
  auto at = [&](std::size_t offset, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(looping[offset + static_cast<std::size_t>(i)]);
    return v;
  };
  const std::uint32_t first = at(4, 4);
  const std::uint32_t second = at(first + 2 + 12 * at(first, 2), 4);
  const std::size_t link = second + 2 + 12 * at(second, 2);
  ASSERT_EQ(at(link, 4), 0u);
  looping.replace(link, 4, looping.substr(4, 4));
  FaxTiffInfo info;
  std::string problem;
  EXPECT_FALSE(ReadFaxTiff(looping, info, problem));
  EXPECT_EQ(problem, "its chain of pages loops back after page 2");

  struct Case {
    std::string Command;  // makes big.tif
    const char* Problem;
  };
  const std::string big = dir / "big.tif";
  std::string fiftyOnePages;
  for (int i = 0; i < 51; ++i) fiftyOnePages += " '" + big + ".1'";
  const Case cases[] = {
      // A page longer than 16384 rows, and pages whose pixels add up past the bound.
      {"pbmmake -white 1728 16385 | pnmtotiff -g3 > '" + big + "'",
       "page 1 is no fax page (1728 by 16385)"},
      {"pbmmake -white 4864 8224 | pnmtotiff -g3 > '" + big + "'",
       "page 1 is no fax page (4864 by 8224)"},
      {"pbmmake -white 2432 16384 | pnmtotiff -g4 > '" + big + ".1' && tiffcp" + fiftyOnePages +
           " '" + big + "'",
       "more than 2000 million pixels in all (at page 51)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(testing::Shell("(" + c.Command + ") 2>/dev/null")) << c.Command;
    EXPECT_FALSE(ReadFaxTiff(ReadFileBytes(big), info, problem)) << c.Problem;
    EXPECT_EQ(problem, c.Problem);
  }
  EXPECT_FALSE(ReadFaxTiff("II*\0" + std::string(faxin::kMaxFaxBytes, '\0'), info, problem));
  EXPECT_EQ(problem, "16 MB or more");
}

// Pages whose strips read the same bytes, or bytes past the end of the file: the
// second page of a file made by libtiff's tools pointed at the first page's data, or
// given more of it than the file holds. Decoding such pages costs more than their
// bytes; no receiver stores a fax so.
TEST_F(FaxTiff, RefusesPagesThatShareTheirDataOrReachPastTheEnd) {
  const std::string page = dir / "page.tif";
  ASSERT_TRUE(testing::Shell("pbmmake -gray 1728 300 | pnmtotiff -g4 > '" + page +
                             "' 2>/dev/null && tiffcp -r 100000 '" + page + "' '" + page + "' '" +
                             (dir / "two.tif") + "'"));
  const std::string two = ReadFileBytes(dir / "two.tif");
  FaxTiffInfo info;
  std::string problem;
  ASSERT_TRUE(ReadFaxTiff(two, info, problem)) << problem;
  // Classic little-endian TIFF: the first directory's offset at byte 4; each directory
  // a count, 12 bytes an entry (tag, type, count, value), then the next one's offset.
  auto at = [&](const std::string& bytes, std::size_t offset, int size) {
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return v;
  };
  // Where the value of a tag of one strip stands in the directory at dir.
  auto entry = [&](std::uint32_t directory, std::uint16_t tag) -> std::size_t {
    for (std::uint32_t i = 0; i < at(two, directory, 2); ++i) {
      const std::size_t e = directory + 2 + 12 * i;
      if (at(two, e, 2) == tag && at(two, e + 4, 4) == 1) return e + 8;
    }
    return 0;
  };
  const std::uint32_t first = at(two, 4, 4);
  const std::uint32_t second = at(two, first + 2 + 12 * at(two, first, 2), 4);
  constexpr std::uint16_t kOffsets = 273, kCounts = 279;
  ASSERT_NE(entry(first, kOffsets) * entry(second, kOffsets) * entry(second, kCounts), 0u);
  auto put = [](std::string& bytes, std::size_t offset, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  // The type of each value: a short (3) or a long (4), as libtiff chose.
  auto value = [&](std::size_t where) {
    return at(two, where, at(two, where - 6, 2) == 3 ? 2 : 4);
  };
  auto width = [&](std::size_t where) { return at(two, where - 6, 2) == 3 ? 2 : 4; };

  std::string shared = two;
  put(shared, entry(second, kOffsets), value(entry(first, kOffsets)),
      width(entry(second, kOffsets)));
  std::string shifted = two;  // a byte into the first page's data
  put(shifted, entry(second, kOffsets), value(entry(first, kOffsets)) + 1,
      width(entry(second, kOffsets)));
  std::string past = two;
  put(past, entry(second, kCounts), static_cast<std::uint32_t>(two.size()),
      width(entry(second, kCounts)));
  const std::pair<const std::string*, const char*> cases[] = {
      {&shared, "page 2 reuses data of an earlier strip (no fax is stored so)"},
      {&shifted, "page 2 reuses data of an earlier strip (no fax is stored so)"},
      {&past, "truncated: the data of page 2 lies past the end of the file"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_FALSE(ReadFaxTiff(*bytes, info, problem)) << expected;
    EXPECT_EQ(problem, expected);
  }
}

// The rows of a TIFF page as libtiff decodes them.
std::vector<std::string> DecodedRows(TIFF* tif) {
  std::uint32_t rows = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows);
  std::vector<std::string> out(rows,
                               std::string(static_cast<std::size_t>(TIFFScanlineSize(tif)), '\0'));
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(tif, out[r].data(), r, 0) < 0) return {};
  }
  return out;
}

// The page's one strip, as stored.
std::string RawStrip(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (tif == nullptr) return "";
  std::string strip(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)), '\0');
  TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
  TIFFClose(tif);
  return strip;
}

// Places one raw page and compares it, decoded by libtiff, with the rows drawn.
void ExpectPlacedAsDrawn(const ScratchDir& dir, const std::string& page,
                         const std::vector<std::string>& drawn, std::uint32_t width, bool lsbFirst,
                         bool twoDimensional) {
  std::string tiff;
  bool twoD = false;
  std::string problem;
  ASSERT_TRUE(CombineG3Pages({G3Page{page, true}}, "", tiff, twoD, problem)) << problem;
  EXPECT_EQ(twoD, twoDimensional);
  testing::WriteFileBytes(dir / "combined.tif", tiff);
  TIFF* tif = TIFFOpen((dir / "combined.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint32_t w = 0, bad = 1, run = 1;
  std::uint16_t fill = 0, clean = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_FILLORDER, &fill);
  TIFFGetField(tif, TIFFTAG_BADFAXLINES, &bad);
  TIFFGetField(tif, TIFFTAG_CLEANFAXDATA, &clean);
  TIFFGetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, &run);
  EXPECT_EQ(w, width);
  EXPECT_EQ(fill, lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  EXPECT_EQ(bad + run + clean, 0u);
  EXPECT_TRUE(DecodedRows(tif) == drawn);
  TIFFClose(tif);
}

// Raw pages of every T.4 width in either bit order, 1-D and 2-D, as libtiff's encoder
// makes them, and mgetty-fax's own pages from pbm2g3: each placed with its coding, and
// decoded pixel for pixel as drawn.
TEST_F(FaxTiff, RawPagesOfEveryWidthOrderAndCodingDecodeAsDrawn) {
  for (std::uint32_t width : faxin::kT4Widths) {
    const std::string pbm = dir / ("w" + std::to_string(width) + ".pbm");
    const std::string drawn = pbm + ".tif";
    ASSERT_TRUE(testing::Shell(
        "pbmtext 'Width " + std::to_string(width) + " ABC 0123' | pnmpad -width " +
        std::to_string(width) + " -height 150 > '" + pbm +
        "' 2>/dev/null && pnmtotiff -miniswhite '" + pbm + "' > '" + drawn + "' 2>/dev/null"));
    TIFF* original = TIFFOpen(drawn.c_str(), "r");
    ASSERT_NE(original, nullptr);
    const std::vector<std::string> expected = DecodedRows(original);
    TIFFClose(original);
    for (const char* coding : {"g3", "g3:2d"}) {
      for (const char* order : {"lsb2msb", "msb2lsb"}) {
        SCOPED_TRACE(std::to_string(width) + " " + coding + " " + order);
        const std::string encoded = dir / "encoded.tif";
        ASSERT_TRUE(testing::Shell(std::string("tiffcp -c ") + coding + " -f " + order +
                                   " -r 100000 '" + drawn + "' '" + encoded + "'"));
        ExpectPlacedAsDrawn(dir, RawStrip(encoded), expected, width,
                            std::string(order) == "lsb2msb", std::string(coding) == "g3:2d");
      }
    }
    if (width != 1728) continue;
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(reversed ? "pbm2g3 -r" : "pbm2g3");
      const std::string page = dir / "page.g3";
      ASSERT_TRUE(testing::Shell(std::string("pbm2g3 ") + (reversed ? "-r " : "") + "'" + pbm +
                                 "' > '" + page + "'"));
      ExpectPlacedAsDrawn(dir, ReadFileBytes(page), expected, width, reversed, false);
    }
  }
}

TEST_F(FaxTiff, RefusesRandomBytesAPageTooLongAndPagesTooLarge) {
  std::uint64_t seed = 19;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<char>(seed >> 56);
  };
  int entered = 0;
  for (int file = 0; file < 100; ++file) {
    std::string noise(static_cast<std::size_t>(200 + file * 997 % 20000), '\0');
    for (char& byte : noise) byte = next();
    std::string tiff;
    bool twoD = false;
    std::string problem;
    if (CombineG3Pages({G3Page{noise, false}}, "", tiff, twoD, problem)) ++entered;
  }
  EXPECT_EQ(entered, 0);

  // One row more than a page may have: refused, not cut.
  const std::string tall = dir / "tall.g3";
  ASSERT_TRUE(testing::Shell("pbmmake -white 1728 16385 | pbm2g3 > '" + tall + "'"));
  std::string tiff;
  bool twoD = false;
  std::string problem;
  EXPECT_FALSE(CombineG3Pages({G3Page{ReadFileBytes(tall), true}}, "", tiff, twoD, problem));
  EXPECT_EQ(problem, "page 1 is longer than 16384 rows");

  // A page larger than a page may be, and pages larger together than a fax may be.
  EXPECT_FALSE(CombineG3Pages({G3Page{std::string(faxin::kMaxRawPageBytes + 1, '\0'), true}}, "",
                              tiff, twoD, problem));
  EXPECT_EQ(problem, "page 1 holds more than 8 MB");
  EXPECT_FALSE(
      CombineG3Pages(std::vector<G3Page>(5, G3Page{std::string(7 * 1024 * 1024, '\0'), true}), "",
                     tiff, twoD, problem));
  EXPECT_EQ(problem, "the pages hold 16 MB or more");
  EXPECT_TRUE(tiff.empty());
}

TEST_F(FaxTiff, RefusesAPageThatDoesNotDecode) {
  const std::string good = ReadFileBytes(testing::G3Page(dir, "fn1.01", "good page"));
  std::string noise;
  for (int i = 0; i < 4000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  for (const std::string& bad : {std::string(), noise, std::string("not a fax page\n")}) {
    std::string tiff;
    bool twoD = false;
    std::string problem;
    EXPECT_FALSE(
        CombineG3Pages({G3Page{good, false}, G3Page{bad, false}}, "", tiff, twoD, problem));
    EXPECT_EQ(problem, "page 2 does not decode as G3 fax data");
    EXPECT_TRUE(tiff.empty());
  }
}

}  // namespace
}  // namespace tarnwell
