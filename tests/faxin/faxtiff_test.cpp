// The TIFF handling of tarnwell-faxin on files made by the receivers' own tools: what a
// TIFF fax says about itself, raw G3 pages combined with their data kept as received,
// and the damaged files that are refused.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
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
    EXPECT_EQ(info.Description.value_or("(none)"), c.Recipe.Description.empty() ? "(none)" : c.Recipe.Description);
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
  ASSERT_TRUE(CombineG3Pages({G3Page{normal, false}, G3Page{reversed, true}}, "+49 \x01 id", tiff, twoD, problem))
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
    const tmsize_t got = TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    EXPECT_EQ(strip.substr(0, static_cast<std::size_t>(got)), *page);
    TIFFReadDirectory(tif);
  }
  TIFFClose(tif);
  EXPECT_EQ(testing::TiffPages(dir / "combined.tif"), 2);
}

TEST_F(FaxTiff, RefusesAPageThatDoesNotDecode) {
  const std::string good = ReadFileBytes(testing::G3Page(dir, "fn1.01", "good page"));
  std::string noise;
  for (int i = 0; i < 4000; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
  for (const std::string& bad : {std::string(), noise, std::string("not a fax page\n")}) {
    std::string tiff;
    bool twoD = false;
    std::string problem;
    EXPECT_FALSE(CombineG3Pages({G3Page{good, false}, G3Page{bad, false}}, "", tiff, twoD, problem));
    EXPECT_EQ(problem, "page 2 does not decode as G3 fax data");
    EXPECT_TRUE(tiff.empty());
  }
}

}  // namespace
}  // namespace tarnwell
