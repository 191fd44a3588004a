// The database folder made whole or not at all: its fifteen record files are made and stamped
// in a temporary folder beside it, synced, and the folder renamed to its name.
#pragma once

#include <string>

// Makes `folder` with every record file, empty and stamped with the version mark. A folder of
// that name made meanwhile by another program is taken as it is (the temporary one is
// removed). False, errno set, when the folder cannot be made.
// While it is made, the parent folder holds a shared lock; a program killed meanwhile leaves the
// temporary folder behind.
[[nodiscard]] bool MakeDatabaseFolder(const std::string& folder);

// Removes the temporary folders ("db50.new-XXXXXX") in `parent` left by programs killed before
// their rename, unless a live program is making one there. Returns how many were removed.
int RemoveAbandonedDatabaseFolders(const std::string& parent);
