// A database folder for the manager's tests: a scratch current folder with db50, opened as the
// manager opens it at start-up, and released again.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "dblib/DbDir.h"
#include "dblib/testsupport/RecordTestSupport.h"
#include "manager/CKestraneDBOpen.h"
#include "manager/ChangeJournal.h"
#include "manager/KestraneDatabase.h"
#include "platform/FileSystem.h"
#include "platform/testsupport/ScratchFolderTest.h"

class ManagerTestFolder : public suitetest::ScratchFolderTest {
protected:
    void SetUp() override {
        // The journal goes to the current folder.
        ASSERT_TRUE(platform::MakeDirectory(dir.File("db50")));
        SetDbDir(FindDbDirUnder(dir.path));
        CKestraneDBOpen check;
        ASSERT_EQ(check.Status(), 0);
        ASSERT_EQ(check.OpenDatabase(nullptr, 0, 0), 0);
        ForgetJournalTexts();
    }
    void TearDown() override {
        KestraneDb().Release();
        SetDbDir(kDbDirName);
    }

    // Records of an airport and its rows.
    void AddAirport(int32_t asno, const char* ident) {
        dfAPTS& a = *KestraneDb().apts;
        ASSERT_EQ(a.Open(), 0);
        a.asno = asno;
        std::memset(a.aident, 0, sizeof a.aident);
        std::memcpy(a.aident, ident, std::min<size_t>(std::strlen(ident), sizeof a.aident));
        ASSERT_EQ(a.Insert(), 0);
        a.Close();
    }
    void AddRunway(int32_t rsno, int32_t airport, int32_t length, int32_t rw) {
        dfRWY3& r = *KestraneDb().rwy3;
        ASSERT_EQ(r.Open(), 0);
        r.rsno = rsno;
        r.raptno = airport;
        r.rlen = length;
        r.rw = rw;
        ASSERT_EQ(r.Insert(), 0);
        r.Close();
    }
    void AddFrequency(int32_t fsno, int32_t airport, int32_t freq, int32_t chain) {
        dfFREQ3& f = *KestraneDb().freq3;
        ASSERT_EQ(f.Open(), 0);
        f.fsno = fsno;
        f.faptno = airport;
        f.freq = freq;
        f.frsno = chain;
        f.f431 = -1;
        ASSERT_EQ(f.Insert(), 0);
        f.Close();
    }
};
