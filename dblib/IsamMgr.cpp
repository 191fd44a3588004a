/*
 * Keeps a data file of fixed-length records and up to kMaxIndexes B+-tree indexes, all in one
 * index file, in step with each other. Record bytes move between a file slot and the object's
 * members through the declared field runs. Keys are built into the one buffer m_key from the
 * declared key parts, and a non-unique key ends with its record number. OpenIndexes and Open work
 * inside an implicit transaction: they check the index file against a newly created data file,
 * open the first index and share its descriptor with the others, rebuild indexes created empty,
 * and rewind. Reads follow the current index's cursor to a slot; Insert, Amend and Erase change
 * every index around the slot write, and if a later index fails they remove the entries already
 * added.
 */
#include "dblib/IsamMgr.h"

#include "dblib/Transaction.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

IsamMgr::IsamMgr(const std::string& dataPath, int recordLength, bool openNow)
    : FileMgr(dataPath, recordLength, kUncached, openNow ? kOpenNow : kOpenLater) {
    // Amend stages the caller's fields in m_newRec and the record on file in m_oldRec, so both are
    // one record long.
    m_newRec.assign(size_t(recordLength), 0);
    m_oldRec.assign(size_t(recordLength), 0);
    // Four bytes hold SortKeyNumber's key until OpenIndexes sizes the buffer to the longest key.
    m_key.assign(4, 0);
}

IsamMgr::~IsamMgr() {
    // Close closes the indexes last to first, so index 0, whose descriptor the others share,
    // closes after them.
    Close();
    m_indexes.clear();   // the first index owns the shared descriptor
}

void IsamMgr::SortKeyNumber(uint8_t* out, int32_t value) {
    // Adding 0x80000000 flips the sign bit, so unsigned big-endian bytes sort like signed values:
    // -1 gives 7F FF FF FF and 0 gives 80 00 00 00, so -1 sorts first.
    uint32_t u = uint32_t(value) + 0x80000000u;
    out[0] = uint8_t(u >> 24);
    out[1] = uint8_t(u >> 16);
    out[2] = uint8_t(u >> 8);
    out[3] = uint8_t(u);
}

// ---- Declarations of the record class ----------------------------------------------------

void IsamMgr::DeclareField(int offset, void* field, int width) {
    if (offset < 0 || width <= 0 || offset + width > RecordLength())
        IsamFatal("%s", kIsamOutOfSync);
    // A field that follows the last one both in the record and in the object extends it: most
    // records are then copied with one memcpy.
    if (!m_fields.empty()) {
        Field& last = m_fields.back();
        // Two fields merge only when they are adjacent both in the record and in the object: a
        // 4-byte field at offset 0 and address A, followed by one at offset 4 and address A+4,
        // becomes one 8-byte field.
        if (last.offset + last.width == offset && static_cast<uint8_t*>(last.member) + last.width == field) {
            last.width += width;
            return;
        }
    }
    m_fields.push_back({offset, field, width});
}

void IsamMgr::DeclareIndex(const char* name, std::initializer_list<KeyPart> parts, bool unique) {
    // A non-unique key gets 4 more bytes for the record number: TextKey(x, 8) gives length 8 when
    // unique and 12 when not.
    int length = unique ? 0 : 4;
    for (const KeyPart& p : parts) length += p.width;
    DeclareIndex(name, length, unique);
    // The length overload has just pushed the entry, so back() is the index being declared.
    m_indexes.back().parts.assign(parts.begin(), parts.end());
}

void IsamMgr::DeclareIndex(const char* name, int keyLength, bool unique) {
    if (IndexCount() >= kMaxIndexes) IsamFatal("Error: Too Many Indexes!");
    m_indexes.push_back({nullptr, name, {}, keyLength, unique});
}

void IsamMgr::OpenIndexes(const std::string& indexPath, int mode) {
    // Indexes made or rebuilt now reach the files whole or not at all.
    dbtx::ImplicitTransaction transaction(platform::DirName(Path()));
    m_indexPath = indexPath;
    size_t longest = 4;
    // The buffer is never shorter than 4 bytes, because an undeclared index number still gets
    // SortKeyNumber's key.
    for (const IndexEntry& e : m_indexes) longest = std::max(longest, size_t(e.keyLength));
    m_key.assign(longest, 0);
    // Amend keeps one flag per index here.
    m_changed.assign(m_indexes.size(), 0);
    if (m_indexes.empty()) IsamFatal("Error: Index Item Size Is Zero!");

    if (IsOpen()) {
        CheckIndexFile();
    } else {
        // The data file may be closed here, either built with openNow false or failed to open. A
        // denied write is fatal; EACCES only reports a status.
        ReportOpenFailure(*this);
    }
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        IndexEntry& e = m_indexes[i];
        // With the data file closed, each index gets descriptor -1 for now. Otherwise index 0
        // opens the index file and every later index reuses its descriptor under its own number.
        if (!IsOpen())   // left closed: opened on demand by Open
            e.index = std::make_unique<IndexMgr>(m_indexPath, e.keyLength, e.unique, -1, int(i));
        else if (i == 0)
            e.index = std::make_unique<IndexMgr>(m_indexPath, e.keyLength, e.unique);
        else
            e.index = std::make_unique<IndexMgr>(m_indexPath, e.keyLength, e.unique,
                                                 m_indexes[0].index->Descriptor(), int(i));
    }
    if (Ready() && IndexesMade()) {
        RebuildIndexes();
        for (IndexEntry& e : m_indexes) e.index->Rewind();
    } else {
        // The first index's failure is reported before everything closes.
        if (IsOpen() && !Ready()) ReportOpenFailure(*m_indexes[0].index);
        Close();
    }
    m_currentIndex = 0;
    // Committed while the files are open: the commit writes through their descriptors.
    transaction.Commit();
    if (mode == kModeClose) Close();
}

void IsamMgr::ReportOpenFailure(const FileMgr& file) {
    // A file opened read-only by refusal is fatal; EACCES alone is left for the caller's -1.
    if (file.OpenDenied())
        IsamFatal("Cannot open %s for writing: %s", file.Path().c_str(),
                  std::strerror(file.OpenError()));
    if (file.OpenError() == EACCES)
        IsamStatus("Error: File held by another program: %s", file.Path().c_str());
}

// A data file created now leaves nothing for an existing index file to name: start it afresh.
void IsamMgr::CheckIndexFile() {
    // This runs only when this open created the data file and an index file already exists.
    if (CreatedFile() && platform::FileExists(m_indexPath)) {
        // An index whose trees hold entries names records that are gone with their data
        // file: nothing can rebuild them.
        FileMgr old(m_indexPath, IndexMgr::kNodeRecordLength, kUncached, kOpenLater);
        bool entries = false;
        if (old.Open() == 0) {
            const int32_t count = old.ReadHeaderField(kIndexCountField);
            // The loop walks the old file's index descriptors, at most kMaxDescriptors of them,
            // reading each root and the 2-byte count at byte 10 of its node. It stops at the first
            // index that holds entries.
            for (int32_t n = 0; n < count && n < IndexMgr::kMaxDescriptors && !entries; ++n) {
                int32_t root = -1;
                uint16_t nodeCount = 0;
                const int64_t at = IndexMgr::kDescriptorBase + int64_t(n) * IndexMgr::kDescriptorSize;
                entries = old.Read(old.Descriptor(), &root, at, 4) == 4 && root >= 0 &&
                          old.Read(old.Descriptor(), &nodeCount, kHeaderSize + int64_t(root) * old.SlotLength() + 10, 2) == 2 &&
                          nodeCount > 0;
            }
        }
        // The journal end is settled before the new, empty data file is removed outside the
        // transaction; the condition is then fatal.
        if (entries) {
            old.Close();
            FileMgr::Close();
            dbtx::SettleJournalEnd();
            platform::RemoveQuietly(Path());
            IsamFatal("Error: File Damaged (missing %s)", Path().c_str());
        }
        old.Close();
        // Otherwise the index file is created again empty, so every index is made now and rebuilt
        // from the data file.
        FileMgr fresh(m_indexPath, IndexMgr::kNodeRecordLength, kCached, kOpenLater);
        if (fresh.Create() != 0)
            IsamFatal("Cannot open %s for writing: %s", m_indexPath.c_str(), std::strerror(errno));
    }
}

bool IsamMgr::IndexesMade() {
    // A writer always goes on, because opening creates any missing index.
    if (!ReadOnly()) return true;
    bool made = true;
    for (const IndexEntry& e : m_indexes) made = made && e.index && e.index->Made();
    if (made) return true;
    // A reader missing an index on a file with slots stops fatally; with zero slots it gets false.
    if (SlotCount() > 0) IsamFatal("Error: File Damaged (index not made): %s", m_indexPath.c_str());
    return false;
}

bool IsamMgr::Ready() const {
    return IsOpen() && !m_indexes.empty() && m_indexes[0].index && m_indexes[0].index->IsOpen();
}

// ---- Open and close ----------------------------------------------------------------------

int IsamMgr::Open() {
    if (IsOpen()) return 0;
    // The index objects exist only after OpenIndexes.
    if (m_indexes.empty() || !m_indexes[0].index) return -1;
    dbtx::ImplicitTransaction transaction(platform::DirName(Path()));
    if (FileMgr::Open() != 0) {
        ReportOpenFailure(*this);
        return -1;
    }
    CheckIndexFile();
    IndexMgr* first = m_indexes[0].index.get();
    if (first->Open() != 0) {
        ReportOpenFailure(*first);
        // A reader cannot make the index that a writer's open would rebuild.
        if (ReadOnly() && first->OpenError() == ENOENT && SlotCount() > 0)
            IsamFatal("Error: File Damaged (missing %s)", m_indexPath.c_str());
        FileMgr::Close();
        return -1;
    }
    for (size_t i = 1; i < m_indexes.size(); ++i)
        m_indexes[i].index->AttachDescriptor(first->Descriptor());
    // A reader missing an index on an empty file closes everything and reports ENOENT.
    if (!IndexesMade()) {
        Close();
        errno = ENOENT;
        return -1;
    }
    RebuildIndexes();
    for (IndexEntry& e : m_indexes) e.index->Rewind();
    // Rebuilding walks the data file, so the current record is cleared afterwards.
    ClearCurrent();
    transaction.Commit();
    return 0;
}

void IsamMgr::Close() {
    ClearCurrent();
    FileMgr::Close();
    for (size_t i = m_indexes.size(); i-- > 0;)
        if (m_indexes[i].index) m_indexes[i].index->Close();
}

void IsamMgr::CloseKeepingPages() {
    // Index 0's descriptor is the whole index file, so marking it covers every index.
    if (IsOpen()) dbtx::KeepPagesAtClose(Descriptor());
    if (!m_indexes.empty() && m_indexes[0].index && m_indexes[0].index->IsOpen())
        dbtx::KeepPagesAtClose(m_indexes[0].index->Descriptor());
    Close();
}

void IsamMgr::DropHeldPages() {
    if (IsOpen()) dbtx::DropUnchanged(Descriptor());
    if (!m_indexes.empty() && m_indexes[0].index && m_indexes[0].index->IsOpen())
        dbtx::DropUnchanged(m_indexes[0].index->Descriptor());
}

// ---- Index selection ---------------------------------------------------------------------

void IsamMgr::SelectIndex(const char* name) {
    for (int i = 0; i < IndexCount(); ++i) {
        // The name must match exactly, as a std::string comparison.
        if (m_indexes[i].name == name) {
            m_currentIndex = i;
            return;
        }
    }
    IsamFatal("Invalid Index Name");
}

void IsamMgr::SelectIndexNumber(int n) {
    // kFileOrder (-1) is accepted here; SelectIndex by name never yields it.
    if (n < kFileOrder || n >= IndexCount()) IsamFatal("Invalid Index Name");
    m_currentIndex = n;
}

// ---- Records and keys --------------------------------------------------------------------

void IsamMgr::LoadRecord(const uint8_t* record) {
    for (const Field& f : m_fields) std::memcpy(f.member, record + f.offset, size_t(f.width));
}

void IsamMgr::StoreRecord(uint8_t* record) {
    for (const Field& f : m_fields) std::memcpy(record + f.offset, f.member, size_t(f.width));
}

void IsamMgr::BuildKey(int index, int32_t recordNumber) {
    uint8_t* p = m_key.data();
    // An index declared only by length, or an out-of-range number, gets just the record number's
    // key; a derived BuildKey supplies the real one.
    if (index < 0 || index >= IndexCount() || m_indexes[index].parts.empty()) {
        SortKeyNumber(p, recordNumber);
        return;
    }
    const IndexEntry& e = m_indexes[index];
    for (const KeyPart& part : e.parts) {
        switch (part.kind) {
        case KeyKind::Number: {
            int32_t v;
            std::memcpy(&v, part.field, 4);
            SortKeyNumber(p, v);
            break;
        }
        case KeyKind::Text: {
            const char* text = static_cast<const char*>(part.field);
            int n = 0;
            while (n < part.width && text[n] != '\0') ++n;
            std::memcpy(p, text, size_t(n));
            std::memset(p + n, 0, size_t(part.width - n));
            break;
        }
        case KeyKind::Bytes:
            std::memcpy(p, part.field, size_t(part.width));
            break;
        }
        p += part.width;
    }
    // At this point p sits past the last part, so the suffix makes each duplicate key distinct.
    if (!e.unique) SortKeyNumber(p, recordNumber);
}

// Reads the record an index entry names; an entry naming no live record means damage.
int IsamMgr::ReadIndexed(int32_t recordNumber) {
    if (ReadRecord(recordNumber) != 0 || SlotStatus() != kSlotLive)
        IsamFatal("Error: File Damaged (index names no record): %s", m_indexPath.c_str());
    return 0;
}

// Searches index `index` for the key of the object's fields; the record number found or -1.
int32_t IsamMgr::SearchKey(int index, int32_t recordNumber) {
    BuildKey(index, recordNumber);
    return m_indexes[index].index->Search(m_key.data());
}

// Deletes the entry of the object's key for recordNumber from an index, when it is there.
void IsamMgr::DeleteKeyOf(int index, int32_t recordNumber) {
    // A unique key carries no record number, so the match is checked by the record number the
    // search returns.
    if (SearchKey(index, recordNumber) == recordNumber && m_indexes[index].index->DeleteKey() != 0)
        IsamFatal("Error: File Damaged (index entry): %s", m_indexPath.c_str());
}

// ---- Keyed access ------------------------------------------------------------------------

int IsamMgr::Find() {
    if (!Ready() || m_currentIndex < 0) {
        ClearCurrent();
        return -1;
    }
    // For a non-unique index the suffix SortKeyNumber(0) is 80 00 00 00, which sorts at or before
    // the suffix of every non-negative record number.
    int32_t rec = SearchKey(m_currentIndex, 0);
    if (rec < 0) {
        ClearCurrent();
        return -1;
    }
    return ReadIndexed(rec);
}

void IsamMgr::Rewind() {
    ClearCurrent();
    if (Ready() && m_currentIndex >= 0) m_indexes[m_currentIndex].index->Rewind();
}

int IsamMgr::Next(int n) {
    if (!Ready()) {
        ClearCurrent();
        return -1;
    }
    if (m_currentIndex == kFileOrder) {
        // A count below 1 returns itself without moving.
        if (n < 1) return n;
        for (int i = 0; i < n; ++i) {
            if (NextRecord() != 0) {
                ClearCurrent();
                return -1;
            }
        }
        return 0;
    }
    int32_t rec = m_indexes[m_currentIndex].index->Next(n);
    if (rec < 0) {
        ClearCurrent();
        return -1;
    }
    return ReadIndexed(rec);
}

int IsamMgr::Prev(int n) {
    // Prev has no file-order walk: kFileOrder fails with -1.
    if (!Ready() || m_currentIndex < 0) {
        ClearCurrent();
        return -1;
    }
    int32_t rec = m_indexes[m_currentIndex].index->Prev(n);
    if (rec < 0) {
        ClearCurrent();
        return -1;
    }
    return ReadIndexed(rec);
}

int IsamMgr::ReadCurrent() {
    if (!Ready() || m_currentIndex < 0) return -1;
    int32_t rec = m_indexes[m_currentIndex].index->CurrentRecord();
    if (rec < 0) return -1;
    return ReadIndexed(rec);
}

void IsamMgr::FreeSlot(int32_t slot) {
    // FreeRecord acts on the current slot, so the slot is made current first.
    SetCurrent(slot);
    if (FreeRecord() != 0) Damaged("record file closed");
}

int IsamMgr::Insert() {
    if (!Ready() || NewRecord() != 0) return -1;
    // NewRecord has made the new slot current.
    const int32_t rec = CurrentSlot();
    for (int i = 0; i < IndexCount(); ++i) {
        BuildKey(i, rec);
        if (m_indexes[i].index->InsertKey(rec, m_key.data()) != 0) {
            // The entries already added, for indexes below i, are removed last to first, and the
            // slot is freed, so no index names a freed slot.
            for (int j = i - 1; j >= 0; --j) DeleteKeyOf(j, rec);
            FreeSlot(rec);
            return -1;
        }
    }
    SetCurrent(rec);
    return 0;
}

int IsamMgr::Amend() {
    if (!Ready() || !HasCurrent()) return -1;
    const int32_t rec = CurrentSlot();
    // The caller's fields are saved, then the record on file is reloaded into the fields and saved
    // as m_oldRec; if the reload fails, the caller's fields come back.
    StoreRecord(m_newRec.data());
    if (ReloadCurrent() != 0) {
        LoadRecord(m_newRec.data());
        ClearCurrent();
        return -1;
    }
    StoreRecord(m_oldRec.data());
    // Every index stands on the old record's entry.
    for (int i = 0; i < IndexCount(); ++i)
        if (SearchKey(i, rec) != rec)
            IsamFatal("Error: File Damaged (record missing from index): %s",
                      m_indexPath.c_str());

    LoadRecord(m_newRec.data());
    int failed = -1;
    for (int i = 0; i < IndexCount(); ++i) {
        BuildKey(i, rec);
        // Only an index whose new key differs from the old entry gets a second entry inserted
        // beside it.
        m_changed[i] = m_indexes[i].index->CompareKeyAtCursor(m_key.data()) != 0;
        if (m_changed[i] && m_indexes[i].index->InsertKey(rec, m_key.data()) != 0) {
            m_changed[i] = 0;
            failed = i;
            break;
        }
    }
    // On failure the new entries of earlier changed indexes are removed, the current index's
    // cursor returns to the old entry, and the caller's fields stay current.
    if (failed >= 0) {
        for (int j = failed - 1; j >= 0; --j)
            if (m_changed[j]) DeleteKeyOf(j, rec);
        if (m_currentIndex >= 0) {
            LoadRecord(m_oldRec.data());
            SearchKey(m_currentIndex, rec);
        }
        LoadRecord(m_newRec.data());
        SetCurrent(rec);
        return -1;
    }
    // The record is written only once every new entry is in place.
    if (WriteRecord() != 0) Damaged("record file closed");
    // The old fields rebuild the old keys, so DeleteKeyOf removes the old entries.
    LoadRecord(m_oldRec.data());
    for (int i = 0; i < IndexCount(); ++i)
        if (m_changed[i]) DeleteKeyOf(i, rec);
    LoadRecord(m_newRec.data());
    // The current index's cursor moves to the new entry, so Next goes on from there.
    if (m_currentIndex >= 0) SearchKey(m_currentIndex, rec);
    SetCurrent(rec);
    return 0;
}

int IsamMgr::Erase() {
    if (!Ready() || !HasCurrent()) return -1;
    const int32_t rec = CurrentSlot();
    // The keys come from the record on file, not from fields the caller may have changed.
    if (ReloadCurrent() != 0) {
        ClearCurrent();
        return -1;
    }
    // The entries are deleted before the slot is freed.
    for (int i = 0; i < IndexCount(); ++i) DeleteKeyOf(i, rec);
    FreeSlot(rec);
    return 0;
}

// ---- Rebuild -----------------------------------------------------------------------------

void IsamMgr::RebuildIndexes() {
    for (int i = 0; i < IndexCount(); ++i) {
        IndexMgr* index = m_indexes[i].index.get();
        // Only indexes created during this open are rebuilt; ClearCreatedNow keeps later calls
        // from rebuilding them again.
        if (index && index->CreatedNow()) {
            RebuildIndex(i);
            index->ClearCreatedNow();
        }
    }
}

void IsamMgr::RebuildIndex(int i) {
    IndexMgr* index = m_indexes[i].index.get();
    bool any = false;
    ClearCurrent();
    // Records are taken in slot order through NextRecord, and each one is keyed under its slot
    // number.
    while (NextRecord() == 0) {
        if (!any) {
            IsamStatus("Rebuilding Index File: \"%s\", Name: \"%s\"", m_indexPath.c_str(),
                       m_indexes[i].name.c_str());
            any = true;
        }
        BuildKey(i, CurrentSlot());
        if (index->InsertKey(CurrentSlot(), m_key.data()) != 0)
            IsamFatal("Error rebuilding Index: Duplicate Key!");
    }
    ClearCurrent();
    // The completion status is reported only when some record was keyed.
    if (any) IsamStatus("Index Completed");
}
