// Temporary files and folders that a process makes before it puts its work in place are held
// (a lock on an open descriptor) for as long as they are live. One that no live process holds
// is a leftover of a run that was cut off, and goes when the next run comes by.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Marks the file or folder open at `fd` (for reading at least) as held by this process while
// the descriptor (or a duplicate of it) stays open.
bool HoldTemp(int fd);

// Removes the files and folders of `folder` whose names `match` accepts and that no live process
// holds. A name that matches is to be held from the moment it is there (a folder is made under
// another name, held, and renamed), or a remover may come between its making and its hold.
void RemoveUnheldTemps(const std::string& folder, const std::function<bool(const std::string&)>& match);

// A name that starts with `prefix` and ends with `suffix`.
bool NameBetween(const std::string& name, const std::string& prefix, const std::string& suffix);

}  // namespace platform
