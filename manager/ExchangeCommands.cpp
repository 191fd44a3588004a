// File > Import, Export, Clear and Convert of the user-waypoint and route windows.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "common/DateText.h"
#include "manager/CKestraneGpsTypeDlg.h"
#include "manager/GarExchange.h"
#include "manager/GpxReader.h"
#include "manager/GpxWriter.h"
#include "manager/ImportRecords.h"
#include "manager/KestraneApp.h"
#include "manager/KestraneDatabase.h"
#include "manager/RecordViews.h"
#include "manager/RenumberRoute.h"
#include "manager/RouteConvert.h"
#include "platform/App.h"
#include "platform/AtomicFile.h"
#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"

namespace {

// The folder of the last file chosen, where the next file dialog opens (the process keeps its
// current folder, which holds the journal).
std::string g_exchangeFolder;

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    // The file is opened for read with others still free to share it, and its whole size is read
    // in one call at offset 0. A short read gives false, and the descriptor is closed either way.
    const int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    if (fd < 0) return false;
    const int64_t size = platform::FileSize(fd);
    bool ok = size >= 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = platform::ReadAt(fd, bytes.data(), bytes.size(), 0) == static_cast<long>(bytes.size());
    }
    platform::CloseQuietly(fd);
    return ok;
}

// Compares the last four characters with ".gpx", ignoring case, so "Trip.GPX" is true. The import
// paths read any other file as GAR.
bool IsGpxName(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".gpx";
}

// On OK, the folder of the chosen file becomes the start folder of the next dialog.
bool ChooseImportPath(bool routes, std::string& path) {
    platform::FileDialogRequest request;
    request.title = routes ? "Import a File of Routes" : "Import a File of USR Waypoints";
    request.filters = {{"GAR or GPX File [*.gar *.gpx]", "*.gar;*.gpx"}};
    request.initialDir = g_exchangeFolder;
    if (!platform::RunFileDialog(request)) return false;
    path = request.fileName;
    g_exchangeFolder = platform::DirName(path);
    return true;
}

// The title comes from the window and the format's text, and the one filter comes from the format.
bool ChooseExportPath(bool routes, int format, std::string& path) {
    char title[96];
    std::snprintf(title, sizeof title,
                  routes ? "Export a File of Routes in %s Format" : "Export a File of USR Waypoints in %s format",
                  GpsTypeText(format));
    const bool gpx = format == kGpxFormat;
    platform::FileDialogRequest request;
    request.save = true;
    request.title = title;
    request.filters = {gpx ? platform::FileFilter{"GPX Files [*.gpx]", "*.gpx"}
                           : platform::FileFilter{"Binary Files [*.gar]", "*.gar"}};
    request.initialDir = g_exchangeFolder;
    request.hideReadOnly = true;
    request.overwritePrompt = true;
    if (!platform::RunFileDialog(request)) return false;
    path = request.fileName;
    const std::string name = platform::BaseName(path);
    // The extension is added only when the base name has no '.' after its first character: "trip"
    // becomes "trip.gar", ".trip" becomes ".trip.gar", and "trip.v2" is kept.
    if (name.find('.', 1) == std::string::npos) path += gpx ? ".gpx" : ".gar";
    g_exchangeFolder = platform::DirName(path);
    return true;
}

// Writes the file whole under a temporary name and renames it; false after its message (the
// run then ends with status 1).
bool SaveExport(platform::AtomicFile& file, const std::string& bytes, bool written) {
    // The bytes left after the flushes are written and then committed. Any earlier failed flush
    // makes `written` false, so nothing more is written and the message follows.
    if (written && file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
    platform::ShowMessage(std::string("Cannot write ") + file.Path() + ": " + std::strerror(file.ErrorNumber()));
    file.Abandon();
    if (platform::App* app = platform::App::Current()) app->SetExitCode(1);
    return false;
}

// Export of either window: the question, the save dialog, the file made, then `build` (format,
// bytes, flush) with the record file open; the bytes it leaves, and those it flushes on the way,
// make the file.
template <class Build>
void Export(bool routes, CKestraneScrollView& view, IsamMgr& records, Build build) {
    const int format = SelectGpsType();
    if (format == 0) return;
    std::string path;
    if (!ChooseExportPath(routes, format, path)) return;
    platform::AtomicFile file;
    if (!file.Open(path, platform::AtomicFile::Start::Empty)) {
        platform::ShowMessage("File Open failed");
        return;
    }
    platform::WaitCursor wait;
    view.busy = true;
    std::string bytes;
    bool written = true;
    const GpxFlush flush = [&](std::string& chunk) {
        // After the first failed write, later chunks are not written but are still cleared.
        written = written && file.Write(chunk.data(), chunk.size());
        chunk.clear();
    };
    bool ok = records.Open() == 0;
    if (ok) ok = build(format, bytes, flush);
    records.Close();
    view.busy = false;
    if (ok) ok = SaveExport(file, bytes, written);
    if (!ok) file.Abandon();
}

// What the GAR file of an import told (the format and product id become current).
GarHeader& GarHeaderRead() {
    // Shared by Import and the import lambdas; it is reset at the start of every import.
    static GarHeader header;
    return header;
}

// Import of either window: the open dialog, the file read whole, then `read` (path, bytes, highest
// record number) with the record file open; it returns the GPX points left out.
template <class Read>
void Import(bool routes, CKestraneScrollView& view, IsamMgr& records, Read read) {
    std::string path, bytes;
    if (!ChooseImportPath(routes, path)) return;
    if (!ReadWholeFile(path, bytes)) {
        platform::ShowMessage("File Open failed");
        return;
    }
    platform::WaitCursor wait;
    view.busy = true;
    int32_t highest = view.HighestRecord();
    int leftOut = 0;
    ExchangeState& state = Exchange();
    // The format is cleared for every import. A GPX import, or a GAR import that never fills the
    // header, leaves it at 0 and keeps the previous product id.
    state.format = 0;
    GarHeaderRead() = GarHeader{};
    if (records.Open() == 0) {
        leftOut = read(path, bytes, highest);
        records.Close();
    }
    if (GarHeaderRead().format != 0) {
        state.format = GarHeaderRead().format;
        state.productId = GarHeaderRead().productId;
    }
    view.busy = false;
    view.SetHighestRecord(highest);
    ReportGpxPointsLeftOut(leftOut);
    UpdateAllRecordViews(view.Letter());
}

void ClearRecords(CKestraneScrollView& view, IsamMgr& records, const char* index, const char* question) {
    // Nothing is done unless the answer is Yes.
    if (platform::ShowMessage(question, {platform::Buttons::YesNo, platform::Icon::Question, 0}) != platform::kIdYes)
        return;
    platform::WaitCursor wait;
    view.busy = true;
    if (records.Open() == 0) {
        records.SelectIndex(index);
        records.Rewind();
        // The walk stops at the first failed Erase.
        while (records.Next(1) == 0) {
            if (records.Erase() != 0) break;
        }
        records.Close();
    }
    view.busy = false;
    // The highest record number becomes 0 after the walk, whether or not it ran.
    view.SetHighestRecord(0);
    UpdateAllRecordViews(view.Letter());
}

}  // namespace

void CKestraneUView::OnExportUsr() {
    // The record of the selected line alone (record number 0 is one), else every record.
    std::optional<int32_t> selected;
    // A user line's value is its record number, as OnAddUsr inserts it; only the GAR branch uses
    // it, and GPX always writes from the whole file.
    if (selected_ >= 0 && selected_ < count_) selected = lines_[static_cast<size_t>(selected_)];
    dfUSR& usr = *KestraneDb().usr;
    Export(false, *this, usr, [&](int format, std::string& bytes, const GpxFlush& flush) {
        if (format == kGpxFormat) {
            WriteGpxWaypoint(bytes, usr, std::time(nullptr), flush);
            return true;
        }
        // The product id is the one the last GAR import left in the exchange state.
        return ExportUsrGar(usr, format, Exchange().productId, selected, bytes);
    });
}

void CKestraneRView::OnExportRte() {
    dfRTE& rte = *KestraneDb().rte;
    Export(true, *this, rte, [&](int format, std::string& bytes, const GpxFlush& flush) {
        if (format == kGpxFormat) {
            WriteGpxRoute(bytes, rte, std::time(nullptr), flush);
            return true;
        }
        return ExportRteGar(rte, format, Exchange().productId, bytes);
    });
}

void CKestraneUView::OnImportUsr() {
    dfUSR& usr = *KestraneDb().usr;
    Import(false, *this, usr, [&](const std::string& path, std::string& bytes, int32_t& highest) {
        // Only a GPX read gives a left-out count; a GAR read returns 0. The bytes are moved into
        // the reader.
        if (IsGpxName(path)) return ReadGpxWaypoints(bytes, usr, highest, static_cast<uint32_t>(UnitTimeNow()));
        GarReader reader(std::move(bytes));
        GarPacket packet;
        // When the header check fails, nothing is imported; StartGarImport has already shown its
        // message.
        if (StartGarImport(reader, packet, GarHeaderRead(), false))
            ImportUsrGar(reader, packet, GarHeaderRead(), usr, highest);
        return 0;
    });
}

void CKestraneRView::OnImportRte() {
    dfRTE& rte = *KestraneDb().rte;
    Import(true, *this, rte, [&](const std::string& path, std::string& bytes, int32_t& highest) {
        ImportRouteNumbers numbers(rte);
        int leftOut = 0;
        if (IsGpxName(path)) {
            leftOut = ReadGpxRoutes(bytes, rte, highest, numbers);
        } else {
            GarReader reader(std::move(bytes));
            GarPacket packet;
            if (StartGarImport(reader, packet, GarHeaderRead(), true))
                ImportRteGar(reader, packet, GarHeaderRead(), rte, highest, numbers);
        }
        // Routes 0 through kImportedRouteNumbers are renumbered after either reader, as imported
        // routes still need it.
        for (int32_t route = 0; route <= kImportedRouteNumbers; ++route) RenumberRoute(route, 0);
        return leftOut;
    });
}

void CKestraneUView::OnClearUsr() {
    ClearRecords(*this, *KestraneDb().usr, "usno", "Are you sure you want to delete all the records in the USR Database ?");
}

void CKestraneRView::OnClearRte() {
    ClearRecords(*this, *KestraneDb().rte, "rtsno",
                 "Are you sure you want to delete all the records in the Routes Database ?");
}

void CKestraneRView::OnConvertRte() {
    platform::WaitCursor wait;
    busy = true;
    ConvertRouteWaypoints();
    busy = false;
    // Every route view is refreshed after the conversion.
    UpdateAllRecordViews('R');
}
