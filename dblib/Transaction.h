// Atomic changes to the database files: a transaction keeps the changed blocks of the record
// and index files in memory. A synced commit of a transaction that wrote nothing before it is
// deferred (SetDeferredCommits): the new bytes of its blocks go to the journal, synced (the
// commit is durable then), and then to the files unsynced; the files are synced for many commits
// at once, and a recovery writes the journal's commits into them. A commit that mostly adds
// blocks past the files' ends, 4 MiB or more of them (a bulk load), is not deferred: those blocks
// have no old bytes, and written once they cost less than twice. Otherwise Commit saves the
// blocks' old bytes and the files' old lengths to a rollback journal in the database folder, with the new lengths and a hash of each block it
// writes, syncs it (and the folder when the journal file is new), writes the new blocks, syncs
// the files and marks the journal spent (the file stays for the next commit; a long one is
// removed). That end is synced later, by the next commit's journal sync or before a write made
// outside a transaction (by this program or by the next to open the folder, whose recovery finds
// the journal spent): a journal that comes back live after a crash of the machine finds its files
// whole and is only removed. When the changed blocks outgrow the cache limit they are written
// before the commit the same way (their old bytes added to the journal and synced first, the
// files synced at the commit), and the folder is held from then to the transaction's end; from
// then on, a block's old bytes go to the journal when it is first changed (synced before the
// block is written), not kept in memory. A journal left behind by an interrupted transaction is
// played back by Recover, so the files are exactly as at the last commit.
//
// Outside a transaction every access goes straight to the file. Inside one, reads see the
// transaction's own writes; the files hold the last commit's bytes until Commit (or, for blocks
// written early, the journal does), and the bytes they hold after it are those the same writes
// made directly would have left.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace dbtx {

inline constexpr const char* kJournalName = "journal";

// Starts a transaction whose journal goes to `folder`/journal; nothing when one is open.
void Begin(const std::string& folder);
// Makes the transaction's changes durable. A failed write, sync or close undoes them, and is
// reported through the library's fatal path naming the file and the system's reason.
void Commit();
bool Active();
// Ends the transaction dropping its changes (the files stay as at the last commit; blocks written
// early are restored from the journal).
void Abandon();

// A transaction of its own for work done outside one; inside an open transaction it adds
// nothing. Left without Commit (a fatal report thrown through it), its changes are dropped.
class ImplicitTransaction {
public:
    explicit ImplicitTransaction(const std::string& folder);
    ~ImplicitTransaction();
    ImplicitTransaction(const ImplicitTransaction&) = delete;
    ImplicitTransaction& operator=(const ImplicitTransaction&) = delete;
    void Commit();

private:
    bool m_began;
};

// Makes the end (spent or removed) of the last synced commit's journal durable, if it is not
// yet: before a write to a database file that goes around the transactions (the journal, live
// again after a crash, would no longer find its files as the commit left them and would play
// them back).
void SettleJournalEnd();

// Whether `folder` holds a journal not yet played back (left by an interrupted commit): the
// journal file of the last commit stays, spent, for the next one; deferred commits whole in the
// files since this start of the system are not.
bool JournalHot(const std::string& folder);

// Plays back and removes a journal left live in `folder`, into the files of that folder (a journal
// names its files by their names in its folder, so a copied or renamed folder recovers itself);
// a spent one stays as it is, its mark synced before this program's first write around the
// transactions.
// Each file is held against every other open while it is written back, as a writer holds it.
// Returns false (errno set: EACCES while another program holds a file) when the journal exists
// but cannot be played back; a journal cut short before its end mark is only removed, as no
// file was changed after it, and so is one whose commit is whole in the files. Deferred commits
// are written into the files (this program's own are synced in place), except those of a writer
// still running whose commits are whole in the files: that writer syncs them.
[[nodiscard]] bool Recover(const std::string& folder);

// A reader's hold of the database folder for the life of the object: commits and recoveries
// wait until it ends (readers hold it together), so that what it reads meanwhile is the files
// as a commit left them. Hot(): a journal lies in the folder, left by an interrupted commit, so
// the files may hold half of one until a writer recovers them.
class ReadHold {
public:
    explicit ReadHold(const std::string& folder);
    ~ReadHold();
    ReadHold(const ReadHold&) = delete;
    ReadHold& operator=(const ReadHold&) = delete;
    bool Hot() const { return m_hot; }

private:
    int m_fd;
    bool m_hot = false;
};

// Positioned access to a database file by descriptor: through the open transaction, if any.
[[nodiscard]] long ReadAt(int fd, void* buffer, size_t length, int64_t offset);
[[nodiscard]] long WriteAt(int fd, const void* buffer, size_t length, int64_t offset);
// The bytes ReadAt would deliver for a range that lies within one page of a database file, in
// place in the page held (read in when not held); null when the range crosses a page or the
// end of the file, or the page cannot be read (ReadAt then serves it). The bytes stay valid
// until the next call of this namespace.
[[nodiscard]] const uint8_t* ReadInPlace(int fd, int64_t offset, size_t length);
int64_t FileSize(int fd);
// Cuts the file to `length` bytes (nothing when it is no longer): in the open transaction as
// its writes are, so that a rollback gives the cut bytes back; outside one straight away.
// False (errno set) when the file cannot be read or cut.
[[nodiscard]] bool Truncate(int fd, int64_t length);
// Whether commits wait for the disk (on by default). Off only for scratch databases (tests):
// a crash of the machine may then lose or tear the last commits.
void SetSynced(bool on);
bool Synced();
// Pages of the files held in memory at most: unchanged pages not used lately are dropped to stay
// below, changed ones written early to be dropped too.
void SetCacheLimit(size_t bytes);
// Whether the open transaction holds three quarters of the cache limit in changed pages: a long
// run of changes that may commit anywhere commits here, so that each commit writes a large share
// of the pages it touches once, and memory stays within the limit.
bool Full();
// Frees the held pages of the descriptor's file that the open transaction has not changed: a
// caller done with the file for a while gives their memory to other files' pages.
void DropUnchanged(int fd);
// The same for every file: when none holds a page, the page memory goes back to the allocator.
void DropAllUnchanged();
// A descriptor of the given path was opened / is being closed. A commit writes and syncs a
// file through its last descriptor opened `writable` while that stays open.
void Opened(int fd, const std::string& path, bool writable = true);
void Closing(int fd);
// The pages held of the descriptor's file stay when it closes as the file's last descriptor,
// for its next open (soon after: say a list that draws and then goes on loading). That open
// takes them when the file is provably unchanged (same file, length and change time, a change
// time older than the close), else drops them as usual.
void KeepPagesAtClose(int fd);

// For tests of a crash of the machine: called with the journal's path when a commit's files are
// synced, right before the journal is marked spent or removed.
void SetBeforeJournalEnd(std::function<void(const std::string& journal)> hook);

// Whether a synced commit that wrote nothing before it is deferred (on by default): its pages'
// new bytes go to the journal, synced, and then to the files without a sync; the files are
// synced for many commits at once (a checkpoint: when the journal grows long, when a file they
// wrote is closed by its last descriptor, before a write around the transactions, before commits
// that sync nothing, and at the program's end), and a
// recovery after a crash writes the journal's commits into them. Off: each commit syncs its files
// itself, with the old bytes in the journal.
void SetDeferredCommits(bool on);
// For tests of a crash: called with the journal's path when a deferred commit's part is synced,
// before any file is written.
void SetAfterDeferredSync(std::function<void(const std::string& journal)> hook);

// Counters of the system calls made on database files (reads, writes, syncs), for benchmarks.
struct IoCounts {
    uint64_t reads = 0;
    uint64_t writes = 0;
    uint64_t syncs = 0;
};
const IoCounts& Counts();

}  // namespace dbtx
