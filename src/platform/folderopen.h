// SPDX-License-Identifier: GPL-2.0-or-later
// Files in folders that other users can write. The receivers' hooks run as root or as
// their own users in spool folders shared with more than one user, so every file the
// Linux platform creates or writes is reached through its folder, opened once for the
// operation, and never through a symbolic link at its own name; an existing file is
// used only when it is a regular file, and written only when it has no other name (a
// hard link another user made to a file of root's, say). Nothing is opened in a way
// that could block: a FIFO, a socket or a device is refused once its descriptor shows
// what it is.
//
// The folder itself is found name by name from the root (or the current directory). A
// symbolic link on the way is followed only when it is owned by root, by the user the
// program runs as, or by the owner of the folder it leads to: a link someone else
// planted (in a spool folder that user can write, say) could lead anywhere, and is
// refused. A link to a folder of its own owner gives that owner nothing they could not
// already do there.
#pragma once

#include <string>

namespace tarnwell::platform {

// The folder and the last name of a host path ("" for the current directory).
void SplitHostPath(const std::string& host, std::string& folder, std::string& name);

// Opens the folder (a host path, "" the current directory) by the rule above, for
// reading where this user may read it: 0 and fd, which the caller closes, or the errno
// (ENOENT and ENOTDIR for a name missing on the way, kRefusedLinkOwner for a link
// refused).
[[nodiscard]] int OpenFolder(const std::string& folder, int& fd);

// Opens host (a host path) to read it, with flags (O_RDONLY and O_CLOEXEC), through its
// folder opened by the rule above. A link at its name is followed by the same rule:
// only when root, this user or the owner of the file it leads to owns it
// (kRefusedLinkOwner otherwise). Only a regular file is opened: a folder gives EISDIR,
// anything else its refusal (hostcalls.h). With O_PATH in flags, the file is found by
// the same rule but not opened for reading, whatever it is (to ask what it is). 0 or
// the errno or refusal.
[[nodiscard]] int OpenToRead(const std::string& host, int flags, int& fd);

// Opens the existing regular file name in the folder dirfd, never following a link at
// name, with flags (O_RDONLY, O_WRONLY or O_RDWR and O_CLOEXEC). A folder gives EISDIR;
// a link, a FIFO, a socket, a device or a file with more than one hard link its
// refusal. 0 or the errno or refusal.
[[nodiscard]] int OpenRegularAt(int dirfd, const std::string& name, int flags, int& fd);

// Creates name in the folder dirfd, new (O_EXCL: a link at name counts as taken), open
// for reading and writing, with the permissions 0666 less the umask (or as the folder's
// default ACL gives). 0 or the errno.
[[nodiscard]] int CreateNewAt(int dirfd, const std::string& name, int& fd);

}  // namespace tarnwell::platform
