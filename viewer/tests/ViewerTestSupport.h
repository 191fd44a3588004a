// A viewer database in a scratch folder that is the current folder for the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "dblib/DbCheck.h"
#include "dblib/DbDir.h"
#include "dblib/DiskMgr.h"
#include "dblib/RecordFile.h"
#include "dblib/RecordFiles.h"
#include "dblib/testsupport/RecordTestSupport.h"
#include "platform/testsupport/ScratchFolderTest.h"
#include "viewer/CAmbreloDBOpen.h"

namespace viewertest {

class ViewerFolder : public suitetest::ScratchFolderTest {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir.File(".config").c_str(), 1);
        SetDbDir(".");
    }
    void TearDown() override {
        db.reset();
        SetDbDir(kDbDirName);
    }

    // The viewer's opener, its record-file objects made (it makes no file).
    CAmbreloDBOpen& Db() {
        if (!db) {
            db = std::make_unique<CAmbreloDBOpen>();
            db->OpenAll();
        }
        return *db;
    }

    // Work of a writer beside the viewer's opener, which reads only while it lives.
    template <class Work>
    void AsWriter(Work work) {
        const bool reading = DiskMgr::ReadOnly();
        DiskMgr::SetReadOnly(false);
        work();
        DiskMgr::SetReadOnly(reading);
    }

    // Every record file made empty by a writer, with the version mark.
    void MakeFiles() {
        AsWriter([] {
            for (int i = 0; i < kRecordFileCount; ++i) {
                EXPECT_NE(MakeRecordFileObject(i, IsamMgr::kModeClose), nullptr);
                EXPECT_EQ(StampDbVersion(kRecordFileNames[i]), 1);
            }
        });
    }

    // Adds a record to a file through a writer's object: fill sets the fields of the record.
    template <class R, class Fill>
    void Add(int fileNumber, Fill fill) {
        AsWriter([&] {
            auto object = MakeRecordFileObject(fileNumber, IsamMgr::kModeClose);
            auto& file = dynamic_cast<R&>(*object);
            ASSERT_EQ(file.Open(), 0);
            file.CopyIn(std::vector<uint8_t>(file.RecordLength()).data());
            fill(file);
            ASSERT_EQ(file.Insert(), 0);
            file.Close();
            ASSERT_EQ(StampDbVersion(kRecordFiles[fileNumber].name), 1);
        });
    }

    std::unique_ptr<CAmbreloDBOpen> db;
};

}  // namespace viewertest
