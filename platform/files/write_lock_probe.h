#pragma once
// "Held open for writing by another process", probed with open-file-description locks.
//
// A writer of the system places an OFD write lock on the whole file while it writes
// (LockForWriting). A reader asks whether it could read the file while refusing other writers
// (a shared lock, refused while someone holds the write lock) and whether it could write it
// exclusively (an exclusive lock, refused while anyone holds a lock). OFD locks belong to the
// open file description, so two opens in the same process conflict as two processes do, and
// they also conflict with classic POSIX record locks of other processes.

#include <string>

namespace lumivane {
namespace platform {

/// True when the file can be opened for reading and a shared lock on all of it is granted:
/// false when it cannot be opened for reading or another description holds a write lock on it
/// (it is being written).
bool CanReadDenyingWriters(const std::string& path);

/// True when this process may write the file (its permissions and medium allow it) and an
/// exclusive lock on all of it would be granted: false when it is read-only or another
/// description holds any lock on it. The file is only ever opened for reading here.
bool CanWriteExclusively(const std::string& path);

/// Places an exclusive OFD lock on the whole file open on `fd` (opened for writing); it lasts
/// until the last descriptor of that open file description is closed. False when another
/// description holds a lock on the file or the descriptor is not open for writing.
bool LockForWriting(int fd);

}  // namespace platform
}  // namespace lumivane
