// SPDX-License-Identifier: GPL-2.0-or-later
#include "g3decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace tarnwell::faxin {
namespace {

// The Modified Huffman codes of T.4: terminating codes (runs 0-63), make-up codes
// (multiples of 64) and the make-up codes both colours share (1792-2560).
struct Code {
  const char* Bits;
  std::uint16_t Run;
};

constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

constexpr Code kSharedMakeUpCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The 2-D mode codes; the run field holds the mode.
enum Mode : std::uint16_t { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };
constexpr Code kModeCodes[] = {
    {"0001", kPass},   {"001", kHorizontal}, {"1", kV0},       {"011", kVR1},     {"000011", kVR2},
    {"0000011", kVR3}, {"010", kVL1},        {"000010", kVL2}, {"0000010", kVL3},
};

// A look-up table indexed by the next Bits bits of the data: the code's length (0 where
// no code starts so) and its value. Made when the program is compiled.
template <int Bits>
struct Table {
  std::array<std::uint8_t, 1u << Bits> Length{};
  std::array<std::uint16_t, 1u << Bits> Value{};

  constexpr void Add(const Code& code) {
    int length = 0;
    unsigned bits = 0;
    for (const char* c = code.Bits; *c != '\0'; ++c, ++length)
      bits = bits << 1 | static_cast<unsigned>(*c - '0');
    const unsigned shift = static_cast<unsigned>(Bits - length);
    for (unsigned rest = 0; rest < (1u << shift); ++rest) {
      Length[bits << shift | rest] = static_cast<std::uint8_t>(length);
      Value[bits << shift | rest] = code.Run;
    }
  }
};

template <int Bits, std::size_t N, std::size_t M>
constexpr Table<Bits> MakeTable(const Code (&codes)[N], const Code (&shared)[M]) {
  Table<Bits> table;
  for (const Code& code : codes) table.Add(code);
  for (const Code& code : shared) table.Add(code);
  return table;
}

constexpr Table<12> kWhiteTable = MakeTable<12>(kWhiteCodes, kSharedMakeUpCodes);
constexpr Table<13> kBlackTable = MakeTable<13>(kBlackCodes, kSharedMakeUpCodes);
constexpr Table<7> kModeTable = [] {
  Table<7> t;
  for (const Code& code : kModeCodes) t.Add(code);
  return t;
}();

// The data with its first bit as the most significant bit of its first byte, as the
// codes are read: a copy, each byte's bits reversed when the data comes least
// significant bit first, followed by zero bytes so that a read near the end needs no
// test. One copy serves every coding of its bit order.
class MsbFirstData {
 public:
  MsbFirstData(std::string_view data, bool lsbFirst) : size_(data.size()) {
    bytes_.reserve(data.size() + kPadding);
    if (lsbFirst) {
      const std::array<std::uint8_t, 256>& reversed = ReversedBytes();
      for (const char c : data)
        bytes_.push_back(static_cast<char>(reversed[static_cast<unsigned char>(c)]));
    } else {
      bytes_.assign(data);
    }
    bytes_.append(kPadding, '\0');
  }

  const unsigned char* Bytes() const {
    return reinterpret_cast<const unsigned char*>(bytes_.data());
  }
  std::size_t Size() const { return size_; }

  // Eight bytes of zeros: the widest read, at the last byte of the data, stays inside.
  static constexpr std::size_t kPadding = 8;

 private:
  static const std::array<std::uint8_t, 256>& ReversedBytes() {
    static const std::array<std::uint8_t, 256> table = [] {
      std::array<std::uint8_t, 256> t{};
      for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (int bit = 0; bit < 8; ++bit) r |= ((v >> bit) & 1u) << (7 - bit);
        t[v] = static_cast<std::uint8_t>(r);
      }
      return t;
    }();
    return table;
  }

  std::string bytes_;
  std::size_t size_;
};

// The data as a stream of bits, first bit first; past the end it reads as zeros. The
// bits ahead are kept in a 64-bit window, first bit the most significant, filled a
// few bytes at a time: the window ends where the bytes taken into it end.
class BitReader {
 public:
  explicit BitReader(const MsbFirstData& data) : bytes_(data.Bytes()), size_(data.Size()) {}

  bool AtEnd() const { return position_ >= size_ * 8; }

  // The next n bits (n at most 32), the first of them the most significant.
  unsigned Peek(int n) {
    if (have_ < n) Fill();
    return static_cast<unsigned>(window_ >> (64 - n));
  }

  void Skip(int n) {
    if (have_ < n) Fill();
    window_ <<= n;
    have_ -= n;
    position_ += static_cast<std::size_t>(n);
  }

  unsigned Bit() {
    const unsigned bit = Peek(1);
    Skip(1);
    return bit;
  }

  // Moves past the next EOL code: eleven or more zeros and a one. False at the end.
  // Bit by bit up to a byte boundary, then a byte at a time: a run of eleven zeros
  // always spans a boundary, so the zeros ending each byte and those starting the next
  // tell where it is.
  bool SkipPastEol() {
    int zeros = 0;
    while (!AtEnd() && position_ % 8 != 0) {
      if (Bit() == 1) {
        if (zeros >= 11) return true;
        zeros = 0;
      } else {
        ++zeros;
      }
    }
    for (std::size_t byte = position_ / 8; byte < size_; ++byte) {
      const unsigned b = bytes_[byte];
      if (b == 0) {
        zeros += 8;
        continue;
      }
      const int leading = std::countl_zero(static_cast<std::uint8_t>(b));
      if (zeros + leading >= 11) {
        MoveTo(byte, leading + 1);
        return true;
      }
      zeros = std::countr_zero(static_cast<std::uint8_t>(b));
      // Ones inside the byte: the run before each of them is under eleven zeros.
    }
    MoveTo(size_, 0);
    return false;
  }

  // Whether an EOL (or fill bits before one) comes next.
  bool EolNext() { return Peek(11) == 0; }

 private:
  // Takes whole bytes into the window until it holds 57 bits or more. The eight bytes
  // read at once may reach into the padding, never past it; past the data they are
  // zeros.
  void Fill() {
    std::uint64_t word = 0;
    if (next_ < size_) {
      std::memcpy(&word, bytes_ + next_, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    }
    window_ |= word >> have_;
    const int taken = (63 - have_) / 8;
    next_ += static_cast<std::size_t>(taken);
    have_ += 8 * taken;
  }

  // Goes to the bit after the first bits of the byte, with an empty window.
  void MoveTo(std::size_t byte, int bits) {
    next_ = byte;
    position_ = byte * 8;
    window_ = 0;
    have_ = 0;
    if (bits > 0) Skip(bits);
  }

  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;  // of the window's first bit
  std::size_t next_ = 0;      // the first byte not yet in the window
  std::uint64_t window_ = 0;
  int have_ = 0;  // bits in the window
};

// One run of a colour: make-up codes and the terminating code after them. -1 when no
// code matches.
int ReadRun(BitReader& bits, bool black) {
  int run = 0;
  for (;;) {
    unsigned length = 0;
    unsigned value = 0;
    if (black) {
      const unsigned index = bits.Peek(13);
      length = kBlackTable.Length[index];
      value = kBlackTable.Value[index];
    } else {
      const unsigned index = bits.Peek(12);
      length = kWhiteTable.Length[index];
      value = kWhiteTable.Value[index];
    }
    if (length == 0) return -1;
    bits.Skip(static_cast<int>(length));
    run += static_cast<int>(value);
    if (value < 64) return run;
    if (run > 8 * 4864) return -1;
  }
}

using Changes = std::vector<int>;  // where the colour changes; even entries to black

// A 1-D row up to the EOL after it; true when it fills exactly width pixels.
bool DecodeRow1D(BitReader& bits, int width, Changes& row) {
  row.clear();
  int position = 0;
  bool black = false;
  while (!bits.EolNext()) {
    const int run = ReadRun(bits, black);
    if (run < 0) return false;
    position += run;
    if (position > width) return false;
    row.push_back(position);
    black = !black;
  }
  // A row of only white has one change entry, at the width: none at all.
  while (!row.empty() && row.back() >= width) row.pop_back();
  return position == width;
}

// A 2-D row against the reference row above it; true when it fills exactly width
// pixels and an EOL follows.
bool DecodeRow2D(BitReader& bits, int width, const Changes& reference, Changes& row) {
  row.clear();
  int a0 = -1;
  bool black = false;
  std::size_t hint = 0;
  const std::size_t n = reference.size();
  while (a0 < width) {
    // Sixteen bits tell both whether an EOL comes next and which mode code does.
    const unsigned next = bits.Peek(16);
    if ((next >> 5) == 0) return false;
    const unsigned index = next >> 9;
    const unsigned length = kModeTable.Length[index];
    if (length == 0) return false;
    bits.Skip(static_cast<int>(length));
    // b1: the first change on the reference row right of a0 to the colour opposite
    // a0's; b2 the next change after it. A row's changes never decrease, so when the
    // change at the hint is not right of a0, none before it is.
    std::size_t i = hint > 2 ? hint - 2 : 0;
    if (hint < n && reference[hint] <= a0) i = hint + 1;
    while (i < n && reference[i] <= a0) ++i;
    if ((i & 1u) != (black ? 1u : 0u)) ++i;
    hint = i;
    const int b1 = i < n ? reference[i] : width;
    const int b2 = i + 1 < n ? reference[i + 1] : width;
    switch (kModeTable.Value[index]) {
      case kPass:
        if (b2 > width) return false;
        a0 = b2;
        break;
      case kHorizontal: {
        const int start = std::max(a0, 0);
        const int first = ReadRun(bits, black);
        const int second = first < 0 ? -1 : ReadRun(bits, !black);
        if (second < 0 || start + first + second > width) return false;
        row.push_back(start + first);
        row.push_back(start + first + second);
        a0 = start + first + second;
        break;
      }
      default: {
        static constexpr int kOffset[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
        const int a1 = b1 + kOffset[kModeTable.Value[index]];
        if (a1 < std::max(a0, 0) || a1 > width) return false;
        row.push_back(a1);
        a0 = a1;
        black = !black;
        break;
      }
    }
  }
  while (!row.empty() && row.back() >= width) row.pop_back();
  return bits.EolNext();
}

// Decodes the data, already in the coding's bit order, in the coding.
G3Decode Decode(const MsbFirstData& data, const G3Coding& coding) {
  G3Decode result;
  BitReader bits(data);
  // Every row follows an EOL; bits before the first are no row.
  if (!bits.SkipPastEol()) return result;
  const int width = static_cast<int>(coding.Width);
  Changes reference;
  Changes row;
  // A row that decodes holds at most a change a pixel, with the pixel past its end.
  reference.reserve(static_cast<std::size_t>(width) + 2);
  row.reserve(static_cast<std::size_t>(width) + 2);
  std::uint32_t rows = 0;
  std::uint32_t good = 0;
  std::uint32_t bad = 0;
  std::uint32_t badRun = 0;
  while (!bits.AtEnd()) {
    const bool oneD = !coding.TwoDimensional || bits.Bit() == 1;
    // An EOL straight after an EOL (the return to control at the page's end) ends it.
    if (bits.EolNext()) break;
    const bool ok = oneD ? DecodeRow1D(bits, width, row) : DecodeRow2D(bits, width, reference, row);
    ++rows;
    if (ok) {
      if (rows > kMaxPageRows) {
        result.TooLong = true;
        break;
      }
      ++good;
      result.Rows = rows;
      result.BadRows = bad;
      result.LongestBadRun = std::max(result.LongestBadRun, badRun);
      badRun = 0;
    } else {
      ++bad;
      ++badRun;
      // Rows that plainly are not in this coding, or a page of noise, end the search.
      if (bad > 2 * good + 32 || rows > 2 * kMaxPageRows) break;
    }
    reference.swap(row);
    if (!bits.SkipPastEol()) break;
  }
  return result;
}

}  // namespace

G3Decode DecodeG3(std::string_view data, const G3Coding& coding) {
  return Decode(MsbFirstData(data, coding.LsbFirst), coding);
}

bool FindG3Coding(std::string_view data, G3Coding& coding, G3Decode& decode) {
  bool found = false;
  decode = G3Decode{};
  std::uint32_t bestGood = 0;
  for (bool lsbFirst : {true, false}) {
    const MsbFirstData ordered(data, lsbFirst);
    for (bool twoD : {false, true}) {
      for (std::uint32_t width : kT4Widths) {
        const G3Coding candidate{width, lsbFirst, twoD};
        const G3Decode result = Decode(ordered, candidate);
        const std::uint32_t good = result.Rows - result.BadRows;
        if (result.TooLong) {
          coding = candidate;
          decode = result;
          return false;
        }
        if (!found || good > bestGood) {
          found = true;
          bestGood = good;
          coding = candidate;
          decode = result;
        }
      }
    }
  }
  return bestGood >= kMinGoodRows && decode.BadRows * 2 <= bestGood;
}

}  // namespace tarnwell::faxin
