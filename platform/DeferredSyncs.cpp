/*
 * Keeps one process-wide list of folder identities (device and inode) behind a mutex. Each
 * DeferredSyncs that can stat a directory appends one entry, and its destructor removes one
 * matching entry, so the list counts duplicates. SyncsDeferredIn stats the path it is asked about
 * and searches that list.
 */
#include "platform/DeferredSyncs.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct Deferred {
    std::mutex lock;
    std::vector<std::pair<dev_t, ino_t>> folders;   // one entry per living DeferredSyncs
};

Deferred& List() {
    static Deferred* list = new Deferred;   // never destroyed: objects may outlive statics at exit
    return *list;
}

}  // namespace

DeferredSyncs::DeferredSyncs(const std::string& folder) {
    struct stat st {};
    // An empty path means the current directory. A failed stat, or a path that is not a directory,
    // leaves listed_ false, so the destructor touches nothing.
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    Deferred& d = List();
    std::lock_guard<std::mutex> guard(d.lock);
    d.folders.emplace_back(device_, inode_);
    listed_ = true;
}

DeferredSyncs::~DeferredSyncs() {
    if (!listed_) return;
    Deferred& d = List();
    std::lock_guard<std::mutex> guard(d.lock);
    // Only one matching entry is erased, so two objects for the same folder keep it deferred until
    // both are gone.
    const auto it = std::find(d.folders.begin(), d.folders.end(), std::make_pair(device_, inode_));
    if (it != d.folders.end()) d.folders.erase(it);
}

bool SyncsDeferredIn(const std::string& folder) {
    Deferred& d = List();
    {
        std::lock_guard<std::mutex> guard(d.lock);
        if (d.folders.empty()) return false;   // the usual case: no stat
    }
    // The lock is not held during the stat, so the list is searched again under a fresh lock
    // afterwards.
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
    std::lock_guard<std::mutex> guard(d.lock);
    return std::find(d.folders.begin(), d.folders.end(), std::make_pair(st.st_dev, st.st_ino)) != d.folders.end();
}

}  // namespace platform
