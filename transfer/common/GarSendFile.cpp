/*
 * Feeds the send file's GAR records to the transfer as packets, and opens the transfer's send and
 * receive files. ReadGarRecord takes in the product data and record count records without
 * returning them, keeping the first 16-bit value of each. It counts each other record except the
 * end. PeekGarRecordId reads the first record, then puts back the count and the file position.
 */
#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "transfer/common/GarRecord.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/common/ImageChecks.h"

bool ImageChecks::ReadGarRecord(uint8_t* packet) {
    for (;;) {
        GarRecord record;
        if (ReadGarRecordFrom(sendFile, record) != GarRead::Ok) {
            reporter_.Message("Unexpected End of File");
            return false;
        }
        packet[0] = static_cast<uint8_t>(record.id);
        packet[1] = static_cast<uint8_t>(record.size);
        // The packet holds the id, the size and then the data bytes from offset 2.
        std::memcpy(packet + 2, record.data, static_cast<size_t>(record.size));
        if (record.id == kGarProductData) {
            if (record.Reaches(1)) garProductId = record.S16(0);
            // Product data and record count records are not sent, so the loop reads on to the next
            // record.
            continue;
        }
        if (record.id == kGarRecordCount) {
            if (record.Reaches(1)) garRecordCount = record.S16(0);
            continue;
        }
        if (record.id != kGarEnd) ++recordsSent;
        return true;
    }
}

int ImageChecks::PeekGarRecordId(uint8_t* packet) {
    const int sent = recordsSent;
    const bool ok = ReadGarRecord(packet);
    // Restoring the count and rewinding let the real send read this record again.
    recordsSent = sent;
    sendFile.Rewind();
    return ok ? packet[0] : -1;
}

namespace {

void TakeRow(std::string& fileName, int row) {
    if (row >= 0 && row < kHostFileKinds) fileName = HostFileTable[row].file;
}

}  // namespace

bool ImageChecks::OpenSendFile(int row, bool report) {
    TakeRow(fileName, row);
    if (sendFile.OpenRead(fileName)) return true;
    if (report)
        reporter_.Message(StringFormatC("Unable to Open '%s' for reading", fileName.c_str()));
    return false;
}

bool ImageChecks::OpenReceiveFile(int row, bool truncate) {
    TakeRow(fileName, row);
    // A GAR host file is received under a temporary name and takes its own at the end, so that
    // a receive cut off leaves the old file whole.
    const bool whole = truncate && row >= 0 && row < kHostFileKinds && HostFileTable[row].region < 0;
    if (whole ? receiveFile.OpenReplace(fileName) : receiveFile.OpenWrite(fileName, truncate)) return true;
    // errno may be zero after a failed open; EIO then gives the message a reason.
    const int error = errno != 0 ? errno : EIO;
    reporter_.Message(StringFormatC("Unable to Open '%s' for writing: %s", fileName.c_str(), std::strerror(error)));
    return false;
}
