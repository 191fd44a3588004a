#include "viewer/CAmbreloDBOpen.h"

#include "dblib/DiskMgr.h"

// The viewer reads: every file of the process opens for reading, shared with other readers.
// The status holds the outcome of the check.
CAmbreloDBOpen::CAmbreloDBOpen() {
    DiskMgr::SetReadOnly(true);
    static_cast<void>(CheckRecordFiles(kRecordFileNames, kRecordFileCount));
}

CAmbreloDBOpen::~CAmbreloDBOpen() {
    for (auto& file : m_files) file.reset();
    DiskMgr::SetReadOnly(false);
}

void CAmbreloDBOpen::OpenAll() {
    m_status = 0;
    for (int i = 0; i < kRecordFileCount; ++i) {
        m_files[i] = MakeRecordFileObject(i, IsamMgr::kModeClose);
        if (!m_files[i]) ++m_status;
    }
}

RecordFile* CAmbreloDBOpen::File(int fileNumber) const {
    return fileNumber >= 0 && fileNumber < kRecordFileCount ? m_files[fileNumber].get() : nullptr;
}
