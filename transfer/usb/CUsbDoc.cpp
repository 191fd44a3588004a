/*
 * Echoes each document line, with a CR LF ending, into an open listing file as well as the window;
 * a failed write stops the echo for good.
 */
#include "transfer/usb/CUsbDoc.h"

#include <string>

#include "transfer/common/TransferFile.h"

void CUsbDoc::AddLine(std::string_view text) {
    CComDoc::AddLine(text);
    if (echo_ && echo_->IsOpen()) {
        std::string line(text);
        line += "\r\n";
        if (!echo_->Write(line.data(), line.size())) {
            // The listing goes on in the window only.
            echo_ = nullptr;
            CComDoc::AddLine("Unable to write the listing file");
        }
    }
}
