// SPDX-License-Identifier: GPL-2.0-or-later
// ShortString: a length-prefixed text of single-byte (code page 437) characters whose
// maximum length is part of its type. Every assignment or append that would pass the
// maximum cuts the text there, so no caller can forget the cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnwell {

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a ShortString holds at most 255 characters");

 public:
  static constexpr std::size_t kMax = N;

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { Assign(text); }  // NOLINT: cuts on purpose
  constexpr ShortString(const char* text) { Assign(std::string_view(text)); }  // NOLINT
  template <std::size_t M>
  constexpr ShortString(const ShortString<M>& other) {  // NOLINT: cuts on purpose
    Assign(other.view());
  }

  constexpr ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  constexpr ShortString& operator=(const char* text) {
    Assign(std::string_view(text));
    return *this;
  }
  template <std::size_t M>
  constexpr ShortString& operator=(const ShortString<M>& other) {
    Assign(other.view());
    return *this;
  }

  // Replaces the contents with the first kMax characters of text.
  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < length_; ++i) chars_[i] = text[i];
  }

  // Appends as much of text as fits.
  constexpr ShortString& Append(std::string_view text) {
    for (char c : text) {
      if (length_ >= N) break;
      chars_[length_++] = c;
    }
    return *this;
  }
  constexpr ShortString& Append(char c) {
    if (length_ < N) chars_[length_++] = c;
    return *this;
  }
  constexpr ShortString& operator+=(std::string_view text) { return Append(text); }
  constexpr ShortString& operator+=(char c) { return Append(c); }

  // Keeps the first n characters (no effect when the text is shorter).
  constexpr void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }
  constexpr void Clear() { length_ = 0; }

  [[nodiscard]] constexpr std::size_t size() const { return length_; }
  [[nodiscard]] constexpr std::size_t length() const { return length_; }
  [[nodiscard]] constexpr bool empty() const { return length_ == 0; }
  [[nodiscard]] constexpr std::string_view view() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  [[nodiscard]] std::string str() const { return std::string(view()); }

  // 0-based character access; the byte value as unsigned.
  [[nodiscard]] constexpr char operator[](std::size_t i) const { return chars_[i]; }
  [[nodiscard]] constexpr std::uint8_t Byte(std::size_t i) const {
    return static_cast<std::uint8_t>(chars_[i]);
  }
  constexpr void Set(std::size_t i, char c) { chars_[i] = c; }

  friend constexpr bool operator==(const ShortString& a, std::string_view b) {
    return a.view() == b;
  }
  template <std::size_t M>
  friend constexpr bool operator==(const ShortString& a, const ShortString<M>& b) {
    return a.view() == b.view();
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};

// The general text of the system: at most 255 characters.
using Text = ShortString<255>;

// Joins pieces into one text, cut at 255 characters.
inline Text Cat(std::initializer_list<std::string_view> pieces) {
  Text result;
  for (std::string_view piece : pieces) result.Append(piece);
  return result;
}

}  // namespace tarnwell
