// SPDX-License-Identifier: GPL-2.0-or-later
// A real fax call made with spandsp, the fax engine behind Asterisk's ReceiveFax: a
// sending and a receiving endpoint back to back, over audio (8,000 samples a second of
// the modems' signals) or over T.38 (the packets handed across), not paced in real
// time. The receiver writes its TIFF file as spandsp does in Asterisk; spandsp's two
// clock-based tags, each page's FaxRecvTime and DateTime, are then set from the call's
// own sample clock, so that a test knows what they must say.
#pragma once

#include <string>
#include <vector>

namespace tarnwell::testing {

// Whether the tests were built with spandsp (Debian: libspandsp-dev).
bool SpandspPresent();

struct SpandspCallSetup {
  std::string SendFile;     // a TIFF fax to send
  std::string ReceiveFile;  // where the receiver writes its file
  std::string SenderId = "+1 555 0142";
  bool T38 = false;
  bool Ecm = false;
  int Rate = 14400;        // the fastest modem offered: 4800 (V.27ter), 9600 (V.29), 14400 (V.17)
  int DropAfterPages = 0;  // > 0: the line goes dead once this many pages are in
  std::string DateTime = "2026/12/24 08:39:24";  // set as the receiver's DateTime
};

// What the receiving side reports for the call.
struct SpandspCallReport {
  int Completion = -1;         // spandsp's completion code; 0 is a good call
  std::string CompletionText;  // its text, as Asterisk's FAXOPT(statusstr) gives it
  int BitRate = 0;             // FAXOPT(rate)
  int PagesReceived = 0;       // FAXOPT(pages)
  bool Ecm = false;
  std::string RemoteId;  // the sender's id as received (FAXOPT(remotestationid))
  int BadRows = 0;       // of the last page
  int LongestBadRowRun = 0;
  int CallSeconds = 0;           // from answer to hang-up, on the call's sample clock
  std::vector<int> PageSeconds;  // each page's FaxRecvTime as set in the file
};

// Makes the call; false (with the reason in problem) when it could not be made at all.
[[nodiscard]] bool MakeSpandspCall(const SpandspCallSetup& setup, SpandspCallReport& report,
                                   std::string& problem);

}  // namespace tarnwell::testing
