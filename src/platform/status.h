// SPDX-License-Identifier: GPL-2.0-or-later
// The result of a platform operation: a DOS error number (doserror.h, 0 = success) and,
// for a failure the host reported, its cause: what was being done, the host path and
// the system's own words for why. The cause travels with the result, from the call
// that failed up to the caller that reports it, so that no later call (a probe, a
// fallback, the clean-up after it) can put its own cause in the place of the first.
//
// A success holds nothing but the number 0 and costs nothing to pass on; a failure
// with a cause costs one allocation, shared by every copy (counted, and freed with the
// last). A Status is a 16-bit code
// wherever one is expected, and a code is a Status without a cause, so that a caller
// may compare, store or return bare codes as before.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell::platform {

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  // A code without a cause: success, or a result that needs no explanation (no more
  // files, a lock held by another program) or that the host did not report.
  constexpr Status(std::uint16_t code) : code_(code) {}  // NOLINT: a code is a Status
  Status(const Status& other) : code_(other.code_), cause_(other.cause_) {
    if (cause_ != nullptr) Retain(cause_);
  }
  constexpr Status(Status&& other) noexcept : code_(other.code_), cause_(other.cause_) {
    other.cause_ = nullptr;
  }
  Status& operator=(const Status& other) {
    Status copy(other);
    return *this = static_cast<Status&&>(copy);
  }
  Status& operator=(Status&& other) noexcept {
    const std::uint16_t code = code_;
    Block* cause = cause_;
    code_ = other.code_;
    cause_ = other.cause_;
    other.code_ = code;
    other.cause_ = cause;
    return *this;
  }
  ~Status() {
    if (cause_ != nullptr) Release(cause_);
  }

  // A failure with its cause, as the host saw it: operation ("open", "rename", ...),
  // the host path it was done on ("" when none applies) and the cause in words.
  [[nodiscard]] static Status Failure(std::uint16_t code, std::string_view operation,
                                      std::string_view path, std::string_view cause);

  constexpr operator std::uint16_t() const { return code_; }  // NOLINT: as a bare code
  [[nodiscard]] constexpr std::uint16_t Code() const { return code_; }
  [[nodiscard]] constexpr bool Ok() const { return code_ == 0; }
  // The same cause under another DOS error number: for a caller whose result codes are
  // its own, the cause still the one that explains them.
  [[nodiscard]] Status WithCode(std::uint16_t code) const {
    Status status = *this;
    status.code_ = code;
    return status;
  }

  // Whether the failure came with its cause; false for every success.
  [[nodiscard]] bool HasCause() const { return cause_ != nullptr; }
  [[nodiscard]] std::string_view Operation() const { return Part(0); }
  [[nodiscard]] std::string_view Path() const { return Part(1); }
  [[nodiscard]] std::string_view Cause() const { return Part(2); }
  // "open: /var/spool/fax/FAXIN.LOG: No such file or directory"; a cause without a path
  // leaves it out; "" without a cause.
  [[nodiscard]] std::string Text() const;

 private:
  // One block for a cause and its three texts, shared by the copies of a Status.
  struct Block;
  static void Retain(Block* cause);
  static void Release(Block* cause);
  [[nodiscard]] std::string_view Part(int n) const;

  std::uint16_t code_ = 0;
  Block* cause_ = nullptr;
};

// The first of two results that failed, else the second: for a step whose clean-up may
// fail too, where the step's own failure is the one to report.
[[nodiscard]] inline Status FirstFailure(Status first, Status second) {
  return first.Ok() ? second : first;
}

}  // namespace tarnwell::platform
