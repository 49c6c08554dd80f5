// SPDX-License-Identifier: GPL-2.0-or-later
#include "spandsp_call.h"

#if TARNWELL_HAVE_SPANDSP

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <memory>

// spandsp's headers expect the C99 integer and Boolean types and the libtiff header.
#include <spandsp.h>

namespace tarnwell::testing {
namespace {

constexpr int kSampleRate = 8000;
constexpr int kChunk = 160;  // 20 ms, as a telephony channel hands them over
constexpr int kMaxCallSeconds = 600;

// What the receiving side's callbacks record, on the call's sample clock.
struct ReceiverLog {
  long Samples = 0;  // processed so far
  long PageStart = -1;
  std::vector<long> PageSamples;
  long Ended = -1;
  int Completion = -1;
};

int PhaseB(t30_state_t*, void* user, int) {
  auto& log = *static_cast<ReceiverLog*>(user);
  if (log.PageStart < 0) log.PageStart = log.Samples;
  return T30_ERR_OK;
}

int PhaseD(t30_state_t* t30, void* user, int) {
  auto& log = *static_cast<ReceiverLog*>(user);
  t30_stats_t stats;
  t30_get_transfer_statistics(t30, &stats);
  // One call per page received; the page ran from the end of the one before (or from
  // the start of the image phase) to now.
  while (static_cast<int>(log.PageSamples.size()) < stats.pages_rx) {
    log.PageSamples.push_back(log.Samples - log.PageStart);
    log.PageStart = log.Samples;
  }
  return T30_ERR_OK;
}

void PhaseE(t30_state_t*, void* user, int completion) {
  auto& log = *static_cast<ReceiverLog*>(user);
  log.Completion = completion;
  log.Ended = log.Samples;
}

int ModemsUpTo(int rate) {
  if (rate <= 4800) return T30_SUPPORT_V27TER;
  if (rate <= 9600) return T30_SUPPORT_V27TER | T30_SUPPORT_V29;
  return T30_SUPPORT_V27TER | T30_SUPPORT_V29 | T30_SUPPORT_V17;
}

// The settings Asterisk's spandsp module gives both kinds of session.
void Configure(t30_state_t* t30, const SpandspCallSetup& setup, bool sender) {
  t30_set_tx_ident(t30, sender ? setup.SenderId.c_str() : "TARNWELL TEST");
  t30_set_ecm_capability(t30, setup.Ecm);
  t30_set_supported_modems(t30, ModemsUpTo(setup.Rate));
  t30_set_supported_compressions(t30, T30_SUPPORT_T4_1D_COMPRESSION |
                                          T30_SUPPORT_T4_2D_COMPRESSION |
                                          T30_SUPPORT_T6_COMPRESSION);
  if (sender) {
    t30_set_tx_file(t30, setup.SendFile.c_str(), -1, -1);
  } else {
    t30_set_rx_file(t30, setup.ReceiveFile.c_str(), -1);
  }
}

// The two endpoints of a T.38 call, each handing its packets straight to the other.
struct T38Pair {
  t38_terminal_state_t* Side[2] = {nullptr, nullptr};
  int Sequence[2] = {0, 0};
  bool LineDead = false;
};

struct T38Link {
  T38Pair* Pair;
  int From;
};

int SendPacket(t38_core_state_t*, void* user, const std::uint8_t* buffer, int length, int) {
  auto& link = *static_cast<T38Link*>(user);
  T38Pair& pair = *link.Pair;
  const int to = 1 - link.From;
  const auto sequence = static_cast<std::uint16_t>(pair.Sequence[link.From]++);
  if (!pair.LineDead && pair.Side[to] != nullptr) {
    t38_core_rx_ifp_packet(t38_terminal_get_t38_core_state(pair.Side[to]), buffer, length,
                           sequence);
  }
  return 0;
}

bool CallOver(t30_state_t* a, t30_state_t* b) { return !t30_call_active(a) && !t30_call_active(b); }

void RunAudio(const SpandspCallSetup& setup, ReceiverLog& log, std::string& remote,
              t30_stats_t& stats) {
  fax_state_t* sender = fax_init(nullptr, 1);
  fax_state_t* receiver = fax_init(nullptr, 0);
  t30_state_t* tx = fax_get_t30_state(sender);
  t30_state_t* rx = fax_get_t30_state(receiver);
  Configure(tx, setup, true);
  Configure(rx, setup, false);
  fax_set_transmit_on_idle(sender, 1);
  fax_set_transmit_on_idle(receiver, 1);
  t30_set_phase_b_handler(rx, PhaseB, &log);
  t30_set_phase_d_handler(rx, PhaseD, &log);
  t30_set_phase_e_handler(rx, PhaseE, &log);
  std::int16_t toReceiver[kChunk];
  std::int16_t toSender[kChunk];
  bool dead = false;
  while (log.Samples < static_cast<long>(kMaxCallSeconds) * kSampleRate && !CallOver(tx, rx)) {
    std::memset(toReceiver, 0, sizeof toReceiver);
    std::memset(toSender, 0, sizeof toSender);
    fax_tx(sender, toReceiver, kChunk);
    fax_tx(receiver, toSender, kChunk);
    if (setup.DropAfterPages > 0 &&
        static_cast<int>(log.PageSamples.size()) >= setup.DropAfterPages)
      dead = true;
    if (dead) {
      std::memset(toReceiver, 0, sizeof toReceiver);
      std::memset(toSender, 0, sizeof toSender);
    }
    fax_rx(receiver, toReceiver, kChunk);
    fax_rx(sender, toSender, kChunk);
    log.Samples += kChunk;
  }
  t30_get_transfer_statistics(rx, &stats);
  if (const char* id = t30_get_rx_ident(rx)) remote = id;
  // The receiver's file is complete once its session is released.
  fax_free(sender);
  fax_free(receiver);
}

void RunT38(const SpandspCallSetup& setup, ReceiverLog& log, std::string& remote,
            t30_stats_t& stats) {
  T38Pair pair;
  T38Link links[2] = {{&pair, 0}, {&pair, 1}};
  pair.Side[0] = t38_terminal_init(nullptr, 1, SendPacket, &links[0]);
  pair.Side[1] = t38_terminal_init(nullptr, 0, SendPacket, &links[1]);
  t30_state_t* tx = t38_terminal_get_t30_state(pair.Side[0]);
  t30_state_t* rx = t38_terminal_get_t30_state(pair.Side[1]);
  for (t38_terminal_state_t* side : pair.Side) {
    t38_set_t38_version(t38_terminal_get_t38_core_state(side), 0);
    t38_set_fastest_image_data_rate(t38_terminal_get_t38_core_state(side), 14400);
  }
  Configure(tx, setup, true);
  Configure(rx, setup, false);
  t30_set_phase_b_handler(rx, PhaseB, &log);
  t30_set_phase_d_handler(rx, PhaseD, &log);
  t30_set_phase_e_handler(rx, PhaseE, &log);
  while (log.Samples < static_cast<long>(kMaxCallSeconds) * kSampleRate && !CallOver(tx, rx)) {
    if (setup.DropAfterPages > 0 &&
        static_cast<int>(log.PageSamples.size()) >= setup.DropAfterPages) {
      pair.LineDead = true;
    }
    t38_terminal_send_timeout(pair.Side[0], kChunk);
    t38_terminal_send_timeout(pair.Side[1], kChunk);
    log.Samples += kChunk;
  }
  t30_get_transfer_statistics(rx, &stats);
  if (const char* id = t30_get_rx_ident(rx)) remote = id;
  t38_terminal_free(pair.Side[0]);
  t38_terminal_free(pair.Side[1]);
}

int Seconds(long samples) {
  return static_cast<int>(std::lround(static_cast<double>(samples) / kSampleRate));
}

// Sets each page's FaxRecvTime and the DateTime of every page, as spandsp would have
// set them had the call run in real time.
bool SetClockTags(const std::string& path, const std::vector<int>& pageSeconds,
                  const std::string& dateTime, std::string& problem) {
  TIFF* tif = TIFFOpen(path.c_str(), "r+");
  if (tif == nullptr) {
    problem = "cannot open the received file " + path;
    return false;
  }
  bool ok = true;
  for (std::size_t page = 0; ok && page < pageSeconds.size(); ++page) {
    ok = TIFFSetDirectory(tif, static_cast<tdir_t>(page)) &&
         TIFFSetField(tif, TIFFTAG_FAXRECVTIME, static_cast<std::uint32_t>(pageSeconds[page])) &&
         TIFFSetField(tif, TIFFTAG_DATETIME, dateTime.c_str()) && TIFFRewriteDirectory(tif);
  }
  TIFFClose(tif);
  if (!ok) problem = "cannot set the clock tags of " + path;
  return ok;
}

}  // namespace

bool SpandspPresent() { return true; }

bool MakeSpandspCall(const SpandspCallSetup& setup, SpandspCallReport& report,
                     std::string& problem) {
  report = SpandspCallReport{};
  ReceiverLog log;
  t30_stats_t stats{};
  if (setup.T38) {
    RunT38(setup, log, report.RemoteId, stats);
  } else {
    RunAudio(setup, log, report.RemoteId, stats);
  }
  if (log.Completion < 0) {
    problem = "the call did not end within " + std::to_string(kMaxCallSeconds) + " seconds";
    return false;
  }
  report.Completion = log.Completion;
  report.CompletionText = t30_completion_code_to_str(log.Completion);
  report.BitRate = stats.bit_rate;
  report.PagesReceived = stats.pages_rx;
  report.Ecm = stats.error_correcting_mode != 0;
  report.BadRows = stats.bad_rows;
  report.LongestBadRowRun = stats.longest_bad_row_run;
  report.CallSeconds = Seconds(log.Ended);
  for (long samples : log.PageSamples) report.PageSeconds.push_back(Seconds(samples));
  if (report.PagesReceived == 0) return true;
  return SetClockTags(setup.ReceiveFile, report.PageSeconds, setup.DateTime, problem);
}

}  // namespace tarnwell::testing

#else

namespace tarnwell::testing {

bool SpandspPresent() { return false; }

bool MakeSpandspCall(const SpandspCallSetup&, SpandspCallReport&, std::string& problem) {
  problem = "built without spandsp";
  return false;
}

}  // namespace tarnwell::testing

#endif
