// SPDX-License-Identifier: GPL-2.0-or-later
#include "faxtiff.h"

#include <tiffio.h>

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tarnwell::faxin {
namespace {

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
  const std::uint64_t n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), data.size() - f.Position);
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
// A file being read is mapped: libtiff then decodes its strips where they lie, with no
// copy of them.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  MemoryFile& f = Of(handle);
  if (f.Out) return 0;
  *base = const_cast<char*>(f.In.data());
  *size = f.In.size();
  return 1;
}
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
void ErrorHandler(thandle_t h, const char* m, const char* fmt, va_list a) {
  Note(h, m, fmt, a, true);
}
void WarningHandler(thandle_t h, const char* m, const char* fmt, va_list a) {
  Note(h, m, fmt, a, false);
}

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

// The pixels of a decoded row are not drawn: whether the page decodes is all that is
// asked, and drawing would cost as much again as reading the codes. (libtiff's fill
// function for fax codings, as its TIFFTAG_FAXFILLFUNC takes it.)
void DrawNothing(unsigned char*, std::uint32_t*, std::uint32_t*, std::uint32_t) {}

// Decodes the current directory row by row; false when the data ended before the page
// did. Rows with bad code words are part of many a received fax and are let pass.
bool DecodeRows(TIFF* tif, std::uint32_t rows) {
  const tmsize_t rowBytes = TIFFScanlineSize(tif);
  if (rowBytes <= 0) return false;
  if (!TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, DrawNothing)) return false;
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (TIFFReadScanline(tif, row.data(), r, 0) < 0) return false;
  }
  return true;
}

struct PageCoding {
  G3Coding Coding;
  G3Decode Decode;
};

// Writes one fax page as the current directory of out, with the Class F tags: its bad
// rows as the decode found them, and the data kept as received (so unclean when some
// rows are bad).
bool WritePage(TIFF* tif, std::string_view data, const PageCoding& page, bool fine,
               std::uint32_t number, std::uint32_t count, std::string_view description) {
  const G3Coding& coding = page.Coding;
  const G3Decode& decode = page.Decode;
  bool ok =
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, coding.Width) &&
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, decode.Rows) &&
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) &&
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3) &&
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
      TIFFSetField(tif, TIFFTAG_FILLORDER,
                   coding.LsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB) &&
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, decode.Rows) &&
      TIFFSetField(tif, TIFFTAG_T4OPTIONS, coding.TwoDimensional ? GROUP3OPT_2DENCODING : 0) &&
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0) &&
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, fine ? 196.0 : 98.0) &&
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, number, count) &&
      TIFFSetField(tif, TIFFTAG_SOFTWARE, "tarnwell-faxin") &&
      TIFFSetField(tif, TIFFTAG_BADFAXLINES, decode.BadRows) &&
      TIFFSetField(tif, TIFFTAG_CLEANFAXDATA,
                   decode.BadRows == 0 ? CLEANFAXDATA_CLEAN : CLEANFAXDATA_UNCLEAN) &&
      TIFFSetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, decode.LongestBadRun);
  if (ok && !description.empty()) {
    const std::string text(description);
    ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, text.c_str());
  }
  if (!ok) return false;
  // libtiff writes a raw strip as it is given and never changes it.
  void* bytes = const_cast<char*>(data.data());
  if (TIFFWriteRawStrip(tif, 0, bytes, static_cast<tmsize_t>(data.size())) < 0) return false;
  return TIFFWriteDirectory(tif) != 0;
}

// A page whose data starts with the 64-byte digifax header carries it before the G3 data.
std::string_view WithoutDigifaxHeader(std::string_view data) {
  constexpr std::string_view kMark("\0PC Research, Inc", 17);
  if (data.size() >= 64 && data.substr(0, kMark.size()) == kMark) data.remove_prefix(64);
  return data;
}

template <typename T>
std::optional<T> Tag(TIFF* tif, ttag_t tag) {
  T value{};
  if (TIFFGetField(tif, tag, &value)) return value;
  return std::nullopt;
}

std::optional<FaxTiffInfo::Stamp> ParseDateTime(const char* text) {
  // "YYYY:MM:DD HH:MM:SS" as TIFF defines it, or "YYYY/MM/DD HH:MM:SS" as spandsp writes it.
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char dateMark1 = 0, dateMark2 = 0;
  if (std::sscanf(text, "%4u%c%2u%c%2u %2u:%2u:%2u", &y, &dateMark1, &mo, &dateMark2, &d, &h, &mi,
                  &s) != 8 ||
      dateMark1 != dateMark2 || (dateMark1 != ':' && dateMark1 != '/')) {
    return std::nullopt;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59) return std::nullopt;
  return FaxTiffInfo::Stamp{static_cast<std::uint16_t>(mo), static_cast<std::uint16_t>(d),
                            static_cast<std::uint16_t>(h), static_cast<std::uint16_t>(mi)};
}

// The first line of the description: HylaFAX puts the caller's number and name on the
// lines after the station id.
std::string FirstLine(const char* text) {
  const std::string_view all(text);
  return std::string(all.substr(0, all.find_first_of("\r\n")));
}

// Reads the tags of the first page into info: the mode and the call's figures.
void ReadFirstPageTags(TIFF* tif, FaxTiffInfo& info) {
  const std::uint16_t compression = Tag<std::uint16_t>(tif, TIFFTAG_COMPRESSION).value_or(0);
  const std::uint32_t t4 = Tag<std::uint32_t>(tif, TIFFTAG_T4OPTIONS).value_or(0);
  info.TwoDimensional = compression == COMPRESSION_CCITTFAX4 ||
                        (compression == COMPRESSION_CCITTFAX3 && (t4 & GROUP3OPT_2DENCODING) != 0);
  float yres = Tag<float>(tif, TIFFTAG_YRESOLUTION).value_or(0.0f);
  if (Tag<std::uint16_t>(tif, TIFFTAG_RESOLUTIONUNIT).value_or(RESUNIT_INCH) ==
      RESUNIT_CENTIMETER) {
    yres *= 2.54f;
  }
  info.Fine = yres >= 150.0f;
  if (auto text = Tag<char*>(tif, TIFFTAG_IMAGEDESCRIPTION); text && *text) {
    if (std::string first = FirstLine(*text); !first.empty()) info.Description = std::move(first);
  }
  if (auto text = Tag<char*>(tif, TIFFTAG_DATETIME); text && *text)
    info.Received = ParseDateTime(*text);
  if (auto params = Tag<std::uint32_t>(tif, TIFFTAG_FAXRECVPARAMS)) {
    info.BitRate = RateOfSessionParameters(*params);
  }
  if (!info.BitRate) {
    if (auto dcs = Tag<char*>(tif, TIFFTAG_FAXDCS); dcs && *dcs) info.BitRate = RateOfDcs(*dcs);
  }
}

// The byte order and offsets of a classic TIFF file, read straight from its bytes.
struct RawTiff {
  std::string_view Bytes;
  bool BigEndian = false;

  std::optional<std::uint32_t> At(std::uint64_t offset, int size) const {
    if (offset + static_cast<std::uint64_t>(size) > Bytes.size()) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(
          Bytes[offset + static_cast<std::uint64_t>(BigEndian ? i : size - 1 - i)]);
      value = value << 8 | byte;
    }
    return value;
  }
};

// Follows the chain of directories from the header: false (with the reason) when it
// loops back to a directory already met or holds more pages than a fax may. A link
// past the end is left for libtiff to report.
bool CheckPageChain(std::string_view bytes, std::string& problem) {
  const RawTiff raw{bytes, bytes[0] == 'M'};
  std::vector<std::uint32_t> seen;
  std::optional<std::uint32_t> offset = raw.At(4, 4);
  while (offset && *offset != 0) {
    if (std::find(seen.begin(), seen.end(), *offset) != seen.end()) {
      problem = "its chain of pages loops back after " +
                PageText(static_cast<std::uint32_t>(seen.size()));
      return false;
    }
    seen.push_back(*offset);
    if (seen.size() > kMaxPages) {
      problem = "more than " + std::to_string(kMaxPages) + " pages";
      return false;
    }
    const std::optional<std::uint32_t> entries = raw.At(*offset, 2);
    if (!entries) break;
    offset = raw.At(*offset + 2 + 12ull * *entries, 4);
  }
  return true;
}

// The bytes of the file that the strips seen so far hold, one bit a byte. Each byte of
// page data belongs to one strip: a file whose pages read the same bytes again is no
// fax (no receiver writes one), and the time its decoding takes would not be bounded by
// its size.
class StripBytes {
 public:
  explicit StripBytes(std::uint64_t fileSize) : size_(fileSize), used_((fileSize + 63) / 64, 0) {}

  enum class Claim { Taken, Shared, PastTheEnd };

  // Takes the bytes [offset, offset + count) for a strip.
  Claim Take(std::uint64_t offset, std::uint64_t count) {
    if (offset > size_ || count > size_ - offset) return Claim::PastTheEnd;
    for (std::uint64_t byte = offset, end = offset + count; byte < end;) {
      const std::uint64_t bit = byte % 64;
      const std::uint64_t n = std::min<std::uint64_t>(64 - bit, end - byte);
      const std::uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << bit;
      std::uint64_t& word = used_[byte / 64];
      if ((word & mask) != 0) return Claim::Shared;
      word |= mask;
      byte += n;
    }
    return Claim::Taken;
  }

 private:
  std::uint64_t size_;
  std::vector<std::uint64_t> used_;
};

// The first pass over the directories: every page is a fax page within the bounds,
// its strips lie in the file and hold bytes of their own, and the pages together are
// within the bounds too; nothing is decoded yet.
bool CheckPages(TIFF* tif, MemoryFile& in, std::uint32_t& pages, std::string& problem) {
  std::uint64_t area = 0;
  StripBytes strips(in.Size());
  for (pages = 1;; ++pages) {
    const std::uint16_t compression = Tag<std::uint16_t>(tif, TIFFTAG_COMPRESSION).value_or(0);
    if (compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4) {
      problem = PageText(pages) + " is not G3 or G4 fax data";
      return false;
    }
    const std::uint32_t width = Tag<std::uint32_t>(tif, TIFFTAG_IMAGEWIDTH).value_or(0);
    const std::uint32_t rows = Tag<std::uint32_t>(tif, TIFFTAG_IMAGELENGTH).value_or(0);
    const std::uint16_t bits = Tag<std::uint16_t>(tif, TIFFTAG_BITSPERSAMPLE).value_or(1);
    const std::uint64_t pageArea = static_cast<std::uint64_t>(width) * rows;
    if (width == 0 || width > kMaxPageWidth || rows == 0 || rows > kMaxPageRows ||
        pageArea > kMaxPageArea || bits != 1 || TIFFIsTiled(tif)) {
      problem = PageText(pages) + " is no fax page (" + std::to_string(width) + " by " +
                std::to_string(rows) + ")";
      return false;
    }
    for (std::uint32_t strip = 0, count = TIFFNumberOfStrips(tif); strip < count; ++strip) {
      const StripBytes::Claim claim =
          strips.Take(TIFFGetStrileOffset(tif, strip), TIFFGetStrileByteCount(tif, strip));
      if (claim == StripBytes::Claim::PastTheEnd) {
        problem = "truncated: the data of " + PageText(pages) + " lies past the end of the file";
        return false;
      }
      if (claim == StripBytes::Claim::Shared) {
        problem = PageText(pages) + " reuses data of an earlier strip (no fax is stored so)";
        return false;
      }
    }
    area += pageArea;
    if (area > kMaxFaxArea) {
      problem = "more than " + std::to_string(kMaxFaxArea / 1000000) +
                " million pixels in all (at " + PageText(pages) + ")";
      return false;
    }
    const int errorsBefore = in.Errors;
    const bool more = TIFFReadDirectory(tif) != 0;
    if (in.Errors != errorsBefore) {
      problem = "truncated or damaged after " + PageText(pages) + " (" + in.FirstError + ")";
      return false;
    }
    if (!more) return true;
  }
}

}  // namespace

std::optional<std::uint32_t> RateOfSessionParameters(std::uint32_t params) {
  // HylaFAX's encoding of the Class 2 session parameters: since version 4.2 bit 21 is
  // set and the bit-rate code sits in bits 3-6, before it in bits 1-3. The code counts
  // in steps of 2400 bit/s from 0 for 2400, up to 13 for 33600 (5, 14400, in the old
  // encoding).
  const bool current = (params & (1u << 21)) != 0;
  const std::uint32_t code = current ? (params >> 3) & 0xF : (params >> 1) & 0x7;
  if (code > (current ? 13u : 5u)) return std::nullopt;
  return 2400 * (code + 1);
}

std::optional<std::uint32_t> RateOfDcs(std::string_view dcs) {
  // The DCS frame's information field as hex octets ("00 46 1F 22"), each written with
  // T.30's first bit as its most significant. Bits 11-14, in octet 2, are the rate.
  std::vector<unsigned> octets;
  while (!dcs.empty() && octets.size() < 2) {
    const std::size_t start = dcs.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    dcs.remove_prefix(start);
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(dcs.data(), dcs.data() + std::min<std::size_t>(dcs.size(), 2), value, 16);
    if (error != std::errc() || end != dcs.data() + std::min<std::size_t>(dcs.size(), 2))
      return std::nullopt;
    octets.push_back(value);
    dcs.remove_prefix(std::min<std::size_t>(dcs.size(), 2));
  }
  if (octets.size() < 2) return std::nullopt;
  // Bit 11 is 0x20 of octet 2, bit 14 is 0x04.
  switch ((octets[1] >> 2) & 0xF) {
    case 0b0000: return 2400;   // V.27 ter
    case 0b0100: return 4800;   // V.27 ter
    case 0b1000: return 9600;   // V.29
    case 0b1100: return 7200;   // V.29
    case 0b0010: return 14400;  // V.33
    case 0b0110: return 12000;  // V.33
    case 0b0001: return 14400;  // V.17
    case 0b0101: return 12000;  // V.17
    case 0b1001: return 9600;   // V.17
    case 0b1101: return 7200;   // V.17
    default: return std::nullopt;
  }
}

bool IsTiff(std::string_view bytes) {
  static constexpr std::string_view kSignatures[] = {
      {"II*\0", 4}, {"MM\0*", 4}, {"II+\0", 4}, {"MM\0+", 4},  // classic TIFF, BigTIFF
  };
  for (std::string_view signature : kSignatures) {
    if (bytes.substr(0, signature.size()) == signature) return true;
  }
  return false;
}

bool ReadFaxTiff(std::string_view bytes, FaxTiffInfo& info, std::string& problem) {
  info = FaxTiffInfo{};
  if (bytes.size() < 8 || !(bytes.substr(0, 4) == std::string_view("II*\0", 4) ||
                            bytes.substr(0, 4) == std::string_view("MM\0*", 4))) {
    problem = "not a TIFF file";
    return false;
  }
  if (bytes.size() > kMaxFaxBytes) {
    problem = std::string(kFaxBytesBound);
    return false;
  }
  if (!CheckPageChain(bytes, problem)) return false;
  MemoryFile in;
  in.In = bytes;
  TiffPtr tif = OpenMemory(in, "r");
  if (!tif || in.Errors != 0) {
    problem = "truncated or damaged TIFF file (" + in.FirstError + ")";
    return false;
  }
  std::uint32_t pages = 0;
  if (!CheckPages(tif.get(), in, pages, problem)) return false;
  // Every page decoded once, so that a truncated or damaged file is refused; each page's
  // receive time added up.
  std::optional<std::uint32_t> seconds;
  for (std::uint32_t page = 1; page <= pages; ++page) {
    if (!TIFFSetDirectory(tif.get(), static_cast<tdir_t>(page - 1))) {
      problem = "truncated or damaged at " + PageText(page) + " (" + in.FirstError + ")";
      return false;
    }
    if (page == 1) ReadFirstPageTags(tif.get(), info);
    if (auto time = Tag<std::uint32_t>(tif.get(), TIFFTAG_FAXRECVTIME)) {
      seconds = seconds.value_or(0) + std::min<std::uint32_t>(*time, 1u << 24);
    }
    const std::uint32_t rows = Tag<std::uint32_t>(tif.get(), TIFFTAG_IMAGELENGTH).value_or(0);
    if (!DecodeRows(tif.get(), rows)) {
      problem = PageText(page) + " is truncated or does not decode";
      return false;
    }
  }
  info.Pages = pages;
  info.ReceiveSeconds = seconds;
  return true;
}

bool CombineG3Pages(std::vector<G3Page> pages, std::string_view description, std::string& tiff,
                    bool& twoDimensional, std::string& problem) {
  twoDimensional = false;
  if (pages.empty() || pages.size() > kMaxPages) {
    problem = pages.empty() ? "no pages" : "more than " + std::to_string(kMaxPages) + " pages";
    return false;
  }
  auto name = [&](std::size_t i) {
    return pages[i].Name.empty() ? PageText(static_cast<std::uint32_t>(i + 1)) : pages[i].Name;
  };
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].Data.size() > kMaxRawPageBytes) {
      problem =
          name(i) + " holds more than " + std::to_string(kMaxRawPageBytes / (1024 * 1024)) + " MB";
      return false;
    }
    total += pages[i].Data.size();
  }
  if (total > kMaxRawFaxBytes) {
    problem = "the pages hold " + std::string(kFaxBytesBound);
    return false;
  }
  // A TIFF file's strips carry EOLs too, so that its pages would decode as the rows of
  // one raw page, its header as a bad first row: it is entered as the TIFF it is.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (IsTiff(pages[i].Data)) {
      problem =
          name(i) +
          " is a TIFF file, not a raw fax page: enter it as a TIFF fax file, without --mgetty";
      return false;
    }
  }
  std::vector<PageCoding> codings(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    PageCoding& page = codings[i];
    if (!FindG3Coding(WithoutDigifaxHeader(pages[i].Data), page.Coding, page.Decode)) {
      problem = name(i) + (page.Decode.TooLong
                               ? " is longer than " + std::to_string(kMaxPageRows) + " rows"
                               : std::string(" does not decode as G3 fax data"));
      return false;
    }
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(total) + 512 * pages.size() + 4096);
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
        problem = "cannot write " + name(i) + " (" + file.FirstError + ")";
        return false;
      }
      std::string().swap(pages[i].Data);
    }
  }
  if (file.Errors != 0) {
    problem = "cannot write the TIFF file (" + file.FirstError + ")";
    return false;
  }
  if (out.size() > kMaxFaxBytes) {
    problem = "the pages with their TIFF directories come to " + std::string(kFaxBytesBound);
    return false;
  }
  twoDimensional = codings[0].Coding.TwoDimensional;
  tiff = std::move(out);
  return true;
}

}  // namespace tarnwell::faxin
