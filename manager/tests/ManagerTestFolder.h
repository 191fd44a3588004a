// A database folder for the manager's tests: a scratch current folder with db50, opened as the
// manager opens it at start-up, and released again.
#pragma once

#include <gtest/gtest.h>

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
};
