#include "faxtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tarnwell::faxin {
namespace {

// Fax pages are at most a few thousand rows; a longer page or a wider row than any fax
// width is no fax, and refusing it keeps a hostile file from costing much.
constexpr std::uint32_t kMaxRows = 16384;
constexpr std::uint32_t kMaxWidth = 4864;
constexpr std::uint32_t kMaxPages = 999;
constexpr std::uint32_t kFaxWidths[] = {1728, 2048, 2432};

// One TIFF file in memory, read from bytes or written into out, and what libtiff
// said about it.
struct MemoryFile {
  std::string_view In;
  std::string* Out = nullptr;
  std::uint64_t Position = 0;
  int Errors = 0;
  int Warnings = 0;
  std::string FirstError;

  std::uint64_t Size() const { return Out ? Out->size() : In.size(); }
};

MemoryFile& Of(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& f = Of(handle);
  const std::string_view data = f.Out ? std::string_view(*f.Out) : f.In;
  if (size <= 0 || f.Position >= data.size()) return 0;
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), data.size() - f.Position);
  std::memcpy(buffer, data.data() + f.Position, n);
  f.Position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& f = Of(handle);
  if (!f.Out || size < 0) return -1;
  const auto n = static_cast<std::uint64_t>(size);
  if (f.Out->size() < f.Position + n) f.Out->resize(f.Position + n, '\0');
  std::memcpy(f.Out->data() + f.Position, buffer, n);
  f.Position += n;
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& f = Of(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = f.Position;
  if (whence == SEEK_END) base = f.Size();
  const std::uint64_t target = base + offset;
  // Reading may not move past the end; writing may, the gap filled with zeros later.
  if (!f.Out && target > f.Size()) return static_cast<toff_t>(-1);
  f.Position = target;
  return f.Position;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return Of(handle).Size(); }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

void Note(thandle_t handle, const char* module, const char* format, va_list args, bool error) {
  if (handle == nullptr) return;
  MemoryFile& f = Of(handle);
  // A tag whose value lies past the end of the file is only a warning to libtiff; here
  // it is what it means, a file cut short.
  if (!error && std::strstr(format, "IO error") != nullptr) error = true;
  if (!error) {
    ++f.Warnings;
    return;
  }
  if (f.Errors++ == 0) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    f.FirstError = std::string(module ? module : "libtiff") + ": " + text;
  }
}
void ErrorHandler(thandle_t h, const char* m, const char* fmt, va_list a) { Note(h, m, fmt, a, true); }
void WarningHandler(thandle_t h, const char* m, const char* fmt, va_list a) { Note(h, m, fmt, a, false); }

// libtiff reports through process-wide handlers; they are routed to the file in hand
// and never reach the terminal.
void RouteMessages() {
  static const bool routed = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(ErrorHandler);
    TIFFSetWarningHandlerExt(WarningHandler);
    return true;
  }();
  static_cast<void>(routed);
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr OpenMemory(MemoryFile& file, const char* mode) {
  RouteMessages();
  return TiffPtr(TIFFClientOpen("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc,
                                SizeProc, MapProc, UnmapProc));
}

std::string PageText(std::uint32_t page) { return "page " + std::to_string(page); }

// Decodes the current directory row by row. cleanRows counts the rows up to the last
// one that decoded without complaint; badRows the complaints before it. False when the
// data ended before the page did.
bool DecodeRows(TIFF* tif, MemoryFile& file, std::uint32_t rows, std::uint32_t& cleanRows,
                std::uint32_t& badRows) {
  cleanRows = 0;
  badRows = 0;
  const tmsize_t rowBytes = TIFFScanlineSize(tif);
  if (rowBytes <= 0) return false;
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  std::uint32_t bad = 0;
  for (std::uint32_t r = 0; r < rows; ++r) {
    const int complaints = file.Errors + file.Warnings;
    if (TIFFReadScanline(tif, row.data(), r, 0) < 0) return false;
    if (file.Errors + file.Warnings != complaints) {
      ++bad;
    } else {
      cleanRows = r + 1;
      badRows = bad;
    }
  }
  return true;
}

struct PageCoding {
  std::uint32_t Width = 1728;
  std::uint32_t Rows = 0;
  std::uint16_t FillOrder = FILLORDER_MSB2LSB;
  bool TwoDimensional = false;
};

// Writes one fax page as the current directory of out.
bool WritePage(TIFF* tif, std::string_view data, const PageCoding& coding, bool fine,
               std::uint32_t number, std::uint32_t count, std::string_view description) {
  bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, coding.Width) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, coding.Rows) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
            TIFFSetField(tif, TIFFTAG_FILLORDER, coding.FillOrder) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, coding.Rows) &&
            TIFFSetField(tif, TIFFTAG_T4OPTIONS, coding.TwoDimensional ? GROUP3OPT_2DENCODING : 0) &&
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0) &&
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, fine ? 196.0 : 98.0) &&
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, number, count) &&
            TIFFSetField(tif, TIFFTAG_SOFTWARE, "tarnwell-faxin");
  if (ok && !description.empty()) {
    const std::string text(description);
    ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
  }
  if (!ok) return false;
  std::string copy(data);
  if (TIFFWriteRawStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())) < 0) return false;
  return TIFFWriteDirectory(tif) != 0;
}

// Tries the page as one coding: a file holding only it, read back row by row.
bool TryCoding(std::string_view data, PageCoding& coding) {
  std::string probe;
  MemoryFile out;
  out.Out = &probe;
  {
    TiffPtr tif = OpenMemory(out, "w");
    PageCoding tall = coding;
    tall.Rows = kMaxRows;
    if (!tif || !WritePage(tif.get(), data, tall, false, 0, 1, "")) return false;
  }
  MemoryFile in;
  in.In = probe;
  TiffPtr tif = OpenMemory(in, "r");
  if (!tif) return false;
  std::uint32_t clean = 0;
  std::uint32_t bad = 0;
  // The data ends long before the probe's rows do; the rows it gave are what counts.
  static_cast<void>(DecodeRows(tif.get(), in, kMaxRows, clean, bad));
  if (clean == 0 || bad * 2 > clean) return false;
  coding.Rows = clean;
  return true;
}

// A page whose data starts with the 64-byte digifax header carries it before the G3 data.
std::string_view WithoutDigifaxHeader(std::string_view data) {
  constexpr std::string_view kMark("\0PC Research, Inc", 17);
  if (data.size() >= 64 && data.substr(0, kMark.size()) == kMark) data.remove_prefix(64);
  return data;
}

bool FindCoding(std::string_view data, PageCoding& coding) {
  for (std::uint32_t width : kFaxWidths) {
    for (bool twoD : {false, true}) {
      for (std::uint16_t order : {FILLORDER_LSB2MSB, FILLORDER_MSB2LSB}) {
        coding = PageCoding{width, 0, order, twoD};
        if (TryCoding(data, coding)) return true;
      }
    }
  }
  return false;
}

template <typename T>
std::optional<T> Tag(TIFF* tif, ttag_t tag) {
  T value{};
  if (TIFFGetField(tif, tag, &value)) return value;
  return std::nullopt;
}

std::optional<FaxTiffInfo::Stamp> ParseDateTime(const char* text) {
  // "YYYY:MM:DD HH:MM:SS"
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(text, "%4u:%2u:%2u %2u:%2u:%2u", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return std::nullopt;
  return FaxTiffInfo::Stamp{static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(d),
                            static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(mi)};
}

// Reads the tags of the current (first) page into info.
void ReadFirstPageTags(TIFF* tif, FaxTiffInfo& info) {
  const std::uint16_t compression = Tag<std::uint16_t>(tif, TIFFTAG_COMPRESSION).value_or(0);
  const std::uint32_t t4 = Tag<std::uint32_t>(tif, TIFFTAG_T4OPTIONS).value_or(0);
  info.TwoDimensional = compression == COMPRESSION_CCITTFAX4 ||
                        (compression == COMPRESSION_CCITTFAX3 && (t4 & GROUP3OPT_2DENCODING) != 0);
  float yres = Tag<float>(tif, TIFFTAG_YRESOLUTION).value_or(0.0f);
  if (Tag<std::uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT).value_or(RESUNIT_INCH) == RESUNIT_CENTIMETER) {
    yres *= 2.54f;
  }
  info.Fine = yres >= 150.0f;
  if (auto text = Tag<char*>(tif, TIFFTAG_IMAGEDESCRIPTION); text && *text) info.Description = *text;
  if (auto text = Tag<char*>(tif, TIFFTAG_DATETIME); text && *text) info.Received = ParseDateTime(*text);
  info.ReceiveSeconds = Tag<std::uint32_t>(tif, TIFFTAG_FAXRECVTIME);
  if (auto params = Tag<std::uint32_t>(tif, TIFFTAG_FAXRECVPARAMS)) {
    info.BitRate = RateOfSessionParameters(*params);
  }
}

}  // namespace

std::optional<std::uint32_t> RateOfSessionParameters(std::uint32_t params) {
  // The bit-rate code of the Class 2 session parameters sits in bits 1-4: 0 is 2400
  // bit/s, and each step adds 2400, up to 13 for 33600.
  const std::uint32_t code = (params >> 1) & 0xF;
  if (code > 13) return std::nullopt;
  return 2400 * (code + 1);
}

bool ReadFaxTiff(std::string_view bytes, FaxTiffInfo& info, std::string& problem) {
  info = FaxTiffInfo{};
  if (bytes.size() < 8 || !(bytes.substr(0, 4) == std::string_view("II*\0", 4) ||
                            bytes.substr(0, 4) == std::string_view("MM\0*", 4))) {
    problem = "not a TIFF file";
    return false;
  }
  MemoryFile in;
  in.In = bytes;
  TiffPtr tif = OpenMemory(in, "r");
  if (!tif || in.Errors != 0) {
    problem = "truncated or damaged TIFF file (" + in.FirstError + ")";
    return false;
  }
  for (std::uint32_t page = 1;; ++page) {
    if (page > kMaxPages) {
      problem = "more than " + std::to_string(kMaxPages) + " pages";
      return false;
    }
    const std::uint16_t compression = Tag<std::uint16_t>(tif.get(), TIFFTAG_COMPRESSION).value_or(0);
    if (compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4) {
      problem = PageText(page) + " is not G3 or G4 fax data";
      return false;
    }
    const std::uint32_t width = Tag<std::uint32_t>(tif.get(), TIFFTAG_IMAGEWIDTH).value_or(0);
    const std::uint32_t rows = Tag<std::uint32_t>(tif.get(), TIFFTAG_IMAGELENGTH).value_or(0);
    const std::uint16_t bits = Tag<std::uint16_t>(tif.get(), TIFFTAG_BITSPERSAMPLE).value_or(1);
    if (width == 0 || width > kMaxWidth || rows == 0 || rows > kMaxRows || bits != 1 ||
        TIFFIsTiled(tif.get())) {
      problem = PageText(page) + " is no fax page (" + std::to_string(width) + " by " +
                std::to_string(rows) + ")";
      return false;
    }
    if (page == 1) ReadFirstPageTags(tif.get(), info);
    std::uint32_t clean = 0;
    std::uint32_t bad = 0;
    if (!DecodeRows(tif.get(), in, rows, clean, bad)) {
      problem = PageText(page) + " is truncated or does not decode";
      return false;
    }
    info.Pages = page;
    // Rows with bad code words are part of many a received fax; only a directory that
    // cannot be read makes the file unusable.
    const int errorsBefore = in.Errors;
    const bool more = TIFFReadDirectory(tif.get()) != 0;
    if (in.Errors != errorsBefore) {
      problem = "truncated or damaged after " + PageText(page) + " (" + in.FirstError + ")";
      return false;
    }
    if (!more) break;
  }
  return true;
}

bool CombineG3Pages(const std::vector<G3Page>& pages, std::string_view description, std::string& tiff,
                    bool& twoDimensional, std::string& problem) {
  twoDimensional = false;
  if (pages.empty() || pages.size() > kMaxPages) {
    problem = pages.empty() ? "no pages" : "too many pages";
    return false;
  }
  std::vector<PageCoding> codings(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!FindCoding(WithoutDigifaxHeader(pages[i].Data), codings[i])) {
      problem = PageText(static_cast<std::uint32_t>(i + 1)) + " does not decode as G3 fax data";
      return false;
    }
  }
  std::string out;
  MemoryFile file;
  file.Out = &out;
  {
    TiffPtr tif = OpenMemory(file, "w");
    if (!tif) {
      problem = "cannot start a TIFF file";
      return false;
    }
    const auto count = static_cast<std::uint32_t>(pages.size());
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!WritePage(tif.get(), WithoutDigifaxHeader(pages[i].Data), codings[i], pages[i].Fine, i,
                     count, description)) {
        problem = "cannot write " + PageText(i + 1) + " (" + file.FirstError + ")";
        return false;
      }
    }
  }
  if (file.Errors != 0) {
    problem = "cannot write the TIFF file (" + file.FirstError + ")";
    return false;
  }
  twoDimensional = codings[0].TwoDimensional;
  tiff = std::move(out);
  return true;
}

}  // namespace tarnwell::faxin
