// SPDX-License-Identifier: GPL-2.0-or-later
// A run started as root writes as the owner of the netmail folder: before the run
// writes anything, the configuration is read once to find that folder, and the process
// becomes its owner, with that user's groups, for the rest of the run. Every file the
// run leaves (messages, the mailer's history, the activity log, the rewritten receive
// log) is then that user's, as if the run had been started by them.
#pragma once

#include <string>
#include <string_view>

namespace tarnwell {

// Runs as the owner of the netmail folder that the configuration at path names (of the
// folder that would hold it, while it is missing), when the process runs as root;
// stops the run (exit code 1) when the change fails. A configuration that cannot be read is left
// for the run to report. Settings are left at their start values, ConfigFile at configFile.
void RunAsNetmailOwner(std::string_view configFile);

// The user the process runs as after RunAsNetmailOwner: "" when it did not run as
// root, else the owner's name ("root" for a folder of root's).
[[nodiscard]] const std::string& RunUser();

}  // namespace tarnwell
