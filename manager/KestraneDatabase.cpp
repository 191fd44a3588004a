/*
 * Keeps the database manager's whole-run state in one object that KestraneDb() returns.
 * MakeRecordFiles builds the eleven record-file objects, and OpenJournal opens the change journal.
 * LookUpCountry and LoadApproachAirports read through those objects. Release closes and clears
 * everything, and the destructor calls it, so a Release before a new folder leaves the object
 * ready for MakeRecordFiles again.
 */
#include "manager/KestraneDatabase.h"

#include "dblib/DbDir.h"
#include "platform/FileSystem.h"

#include <cstring>

namespace {

template <class T>
void Make(std::unique_ptr<T>& object) {
    // Each object is given the two paths built from its type's kFileName with the extensions "dta"
    // and "dtx", and is constructed in IsamMgr::kModeClose.
    object = std::make_unique<T>(DbFilePath(T::kFileName, "dta"), DbFilePath(T::kFileName, "dtx"),
                                 IsamMgr::kModeClose);
}

}  // namespace

KestraneDatabase::~KestraneDatabase() { Release(); }

void KestraneDatabase::MakeRecordFiles() {
    // Only apts is tested. It is the first one built, so a second call returns before rebuilding
    // any of the eleven.
    if (HasRecordFiles()) return;
    // In the manager's file order: apts, country, freq3, ints, names, ndbs, restr, rte, rwy3,
    // usr, vors.
    Make(apts);
    Make(country);
    Make(freq3);
    Make(ints);
    Make(names);
    Make(ndbs);
    Make(restr);
    Make(rte);
    Make(rwy3);
    Make(usr);
    Make(vors);
}

bool KestraneDatabase::OpenJournal() {
    if (journal) return true;
    std::string path = kJournalFile;
    platform::FileExists(kJournalFile, &path);
    journal = std::fopen(path.c_str(), "a+b");   // read too: a replay looks at its end
    return journal != nullptr;
}

int32_t KestraneDatabase::LookUpCountry(const char* countryText) {
    if (!countryText || !countryText[0] || !country) return -1;
    // strncpy copies at most two characters and may leave no terminator, so clearing cid first
    // keeps the rest of the key zero. Given "D", the key is 'D' followed by zeros.
    std::memset(country->cid, 0, sizeof country->cid);
    std::strncpy(country->cid, countryText, 2);
    country->SelectIndex("cid");
    // A Find result of 0 means a match, and the current record's csno is returned.
    return country->Find() == 0 ? country->csno : -1;
}

ApproachAirports::LoadResult KestraneDatabase::LoadApproachAirports() {
    unsigned bytes = 0;
    auto result = approachAirports.Load(DbFolderFile(kApproachAirportsFile), &bytes);
    approachMessage.clear();
    // Only NoMemory leaves a message, filled with the byte count Load reported. Any other result
    // leaves approachMessage empty.
    if (result == ApproachAirports::LoadResult::NoMemory) {
        char text[80];
        std::snprintf(text, sizeof text, kMallocFailedFormat, bytes);
        approachMessage = text;
    }
    return result;
}

void KestraneDatabase::Release() {
    // Release can run twice, since the journal pointer is nulled and reset on a null pointer does
    // nothing. The destructor relies on this after any earlier Release.
    if (journal) std::fclose(journal);
    journal = nullptr;
    apts.reset();
    country.reset();
    freq3.reset();
    ints.reset();
    names.reset();
    ndbs.reset();
    restr.reset();
    rte.reset();
    rwy3.reset();
    usr.reset();
    vors.reset();
    approachAirports.Clear();
    approachMessage.clear();
    recordNumbers = false;
    pictureBytes = false;
    countryFilter = -1;
}

// Built on the first call and destroyed at process exit, when its destructor runs Release.
KestraneDatabase& KestraneDb() {
    static KestraneDatabase db;
    return db;
}
