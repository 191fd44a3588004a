// The check of the database folder before a program touches it: no record file may be held
// by another program, and every data file must carry the version mark. The version mark
// itself is written by StampDbVersion.
#pragma once

#include "dblib/FileMgr.h"

#include <string>
#include <vector>

// The character in byte kDbVersionMarkOffset of every data file of the current layouts.
inline constexpr char kDbVersionMark = '2';
inline constexpr int kDbVersionMarkOffset = FileMgr::kVersionMarkOffset;

// Texts for the caller to show when the check fails.
inline constexpr const char* kDbInUseText = "Sorry, Database in Use";
inline constexpr const char* kDbVersionText = "Sorry, your ISAM db version is incorrect";
// A reader found changes of an interrupted commit that it could not undo (a writer's start
// undoes them).
inline constexpr const char* kDbNeedsRecoveryText = "Sorry, Database needs recovery";

class DbCheck {
public:
    static constexpr int kWrongVersion = -1;
    static constexpr int kNeedsRecovery = -2;

    virtual ~DbCheck();

    // 0 all files usable, > 0 a file is held by another program, -1 a data file has the
    // wrong version mark, -2 a reader found a journal it could not play back (the reason in
    // RecoveryError()).
    int Status() const { return m_status; }
    int RecoveryError() const { return m_recoveryError; }

    // Checks one file and returns true when the status is still 0: a missing file is fine;
    // a file that cannot be opened exclusively raises the status by one; a ".dta" file whose
    // byte 1020 is not the version mark sets the status to -1.
    [[nodiscard]] bool CheckFile(const std::string& path);
    // Checks the data file and then the index file of each name in the database folder,
    // stopping at the first failure. With `keepOpen`, when every file passes, each file checked
    // stays open and held for the record-file object that opens it next (DiskMgr::KeepForOpen)
    // until ReleaseKept.
    [[nodiscard]] bool CheckRecordFiles(const char* const* names, int count, bool keepOpen = false);
    // Closes the files of the check that no record-file object took.
    void ReleaseKept();
    // Whether the data file of names[n] of the last CheckRecordFiles carried the version mark.
    bool FoundMark(int n) const { return n >= 0 && size_t(n) < m_marked.size() && m_marked[size_t(n)]; }

    // The text for the caller to show for the status, or nullptr when it is 0.
    const char* StatusText() const;
    // The same followed by what it concerns ("Sorry, Database in Use: /path/db50", the data file
    // without the mark), or "" when the status is 0.
    std::string StatusMessage() const;

protected:
    int m_status = 0;
    int m_recoveryError = 0;
    std::string m_statusPath;   // the folder in use, or the file of the wrong version

private:
    // CheckFile; with `keepOpen`, a file that passes stays open for its record-file object.
    bool CheckOne(const std::string& path, bool keepOpen);

    std::vector<bool> m_marked;   // by name of CheckRecordFiles: its data file had the mark
    bool m_lastMarked = false;    // the data file CheckFile looked at last had the mark
    struct Kept {
        std::string path;
        int fd;
    };
    std::vector<Kept> m_kept;     // the files kept open by the last CheckRecordFiles
};

// Whether another open holds a lock on the file that a denying open conflicts with, or held one
// when this program's last open of it was refused: an open refused with EACCES met a program
// using the file only then.
bool LockedElsewhere(const std::string& path);
// "Sorry, Database in Use: FOLDER".
std::string InUseMessage(const std::string& folder);

class IsamMgr;
// Whether the last open of a record-file object failed: true with the file that could not be
// opened or made (its data file, else its index file) and the reason.
bool RecordFileOpenFailed(IsamMgr& file, std::string* path, int* err);
// The message for a record file that could not be opened or made: InUseMessage of its folder
// when another program holds it (*inUse set), else "Cannot open PATH for writing: reason".
std::string OpenFailureMessage(const std::string& path, int err, bool* inUse = nullptr);

// Makes the library's fatal texts ("Cannot open db50/apts.dta for writing: Permission denied")
// the program's error messages, shown before the program ends.
void ShowIsamFatalMessages();

// Writes the version mark into the data file of that base name in the database folder, which
// is opened without sharing restriction. 1 done, 0 when the file cannot be opened, is shorter
// than its header or cannot be written.
[[nodiscard]] int StampDbVersion(const char* baseName);
// The same for the data file at `path`.
[[nodiscard]] int StampDbVersionAt(const std::string& path);
