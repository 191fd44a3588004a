#include "gen696/EraseRecordFile696.h"

#include <fcntl.h>

#include "dblib/DbCheck.h"
#include "dblib/DbDir.h"
#include "dblib/DiskMgr.h"
#include "dblib/Transaction.h"
#include "gen/api/Database.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

bool EraseRecordFile696(int fileNumber) {
    CGenDBOpen* opener = CGenDBOpen::Active();
    const char* name = GenFileName(fileNumber);
    if (!opener || !*name) return false;
    if (RecordFile* file = opener->File(fileNumber)) file->Close();
    // Both files are cut to nothing in the open transaction (one of their own when none is
    // open): until it commits, the next start finds the records as they were. The file object
    // made again gives them their empty headers and indexes.
    dbtx::ImplicitTransaction transaction(GetDbDir());
    DiskMgr disk(DiskMgr::kUncached);
    for (const char* extension : {"dta", "dtx"}) {
        const std::string path = DbFilePath(name, extension);
        std::string actual;
        if (!platform::FileExists(path, &actual)) continue;
        const int fd = disk.Open(actual, O_RDWR);
        if (fd < 0 || !dbtx::Truncate(fd, 0)) {
            platform::ShowMessage(platform::WithReason(actual + " - Cannot Empty", errno));
            if (fd >= 0) static_cast<void>(disk.Close(fd));
            return false;
        }
        static_cast<void>(disk.Close(fd));
    }
    bool made = opener->MakeRecordFile(fileNumber);
    // The version mark is stamped apart from the transaction, into the file as it lies on disk:
    // the new header takes it in the transaction too.
    if (made) {
        const int fd = disk.Open(DbFilePath(name, "dta"), O_RDWR);
        made = fd >= 0 && dbtx::WriteAt(fd, &kDbVersionMark, 1, kDbVersionMarkOffset) == 1;
        if (fd >= 0) static_cast<void>(disk.Close(fd));
    }
    transaction.Commit();
    return made;
}
