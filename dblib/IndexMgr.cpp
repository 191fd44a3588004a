/*
 * Implements the node and tree operations of one index inside the shared index file. IndexNode
 * edits a private copy of a node slot, and IndexNodeView reads a slot wherever it lies, including
 * in place in the file's cache. Search descends from the root and records each level's node and
 * cursor in m_path. InsertKey and DeleteKey change the leaf and then climb that path to split full
 * nodes, lower separators or unlink emptied nodes. Next and Prev follow the leaf chain through
 * MoveToNeighbour, which re-checks links and key order. New nodes pass through FileMgr's
 * NewRecord, while existing nodes are read and written directly at their slot offsets.
 */
#include "dblib/IndexMgr.h"

#include <cassert>
#include <cstring>

// ---- IndexNode ---------------------------------------------------------------------------

IndexNode::IndexNode(int keyLength)
    : m_keyLength(keyLength),
      m_itemSize(keyLength + 4),
      m_capacity(keyLength > 0 ? (kImageSize - kEntriesOffset) / (keyLength + 4) : 0) {}

// Zeroing the whole slot also sets the status word to 0 (kSlotLive) and the count to 0.
void IndexNode::Clear(uint16_t type) {
    std::memset(m_slot, 0, sizeof m_slot);
    SetPrevNode(-1);
    SetNextNode(-1);
    SetType(type);
    cursor = -1;
}

// Requires 0 <= i <= Count() and Count() < Capacity(), so that the shifted last entry still fits
// in the image. For example, with n=3 and i=1, entries 1 and 2 move up one item and the new entry
// takes position 1.
void IndexNode::InsertEntry(int i, int32_t pointer, const uint8_t* key) {
    int n = Count();
    uint8_t* at = Image() + EntryOffset(i);
    std::memmove(at + m_itemSize, at, size_t(n - i) * m_itemSize);
    std::memcpy(at, &pointer, 4);
    std::memcpy(at + 4, key, size_t(m_keyLength));
    SetCount(n + 1);
}

// The vacated last item is zeroed so that bytes past the count stay zero.
void IndexNode::RemoveEntry(int i) {
    int n = Count();
    uint8_t* at = Image() + EntryOffset(i);
    std::memmove(at, at + m_itemSize, size_t(n - i - 1) * m_itemSize);
    std::memset(Image() + EntryOffset(n - 1), 0, size_t(m_itemSize));
    SetCount(n - 1);
}

// Copies the tail to the start of `to`'s entry area, replacing whatever was there, and zeroes it
// here. For example, with n=62 and i=31, 31 entries stay and 31 move.
void IndexNode::MoveTail(int i, IndexNode& to) {
    int n = Count();
    size_t bytes = size_t(n - i) * m_itemSize;
    std::memcpy(to.Image() + kEntriesOffset, Image() + EntryOffset(i), bytes);
    to.SetCount(n - i);
    std::memset(Image() + EntryOffset(i), 0, bytes);
    SetCount(i);
}

namespace {

// The first eight bytes of a key as a number that orders as the bytes do.
inline uint64_t Prefix(const uint8_t* key) {
    uint64_t v;
    std::memcpy(&v, key, sizeof v);
    // memcpy reads the bytes in host order; on a little-endian host the swap makes the first key
    // byte the most significant, so unsigned comparison agrees with memcmp over these eight bytes.
    return __builtin_bswap64(v);
}

}  // namespace

// A binary search for the first key not smaller than key. With 8-byte keys the remaining memcmp
// covers zero bytes, so equal prefixes mean equal keys.
int IndexNodeView::LowerBound(const uint8_t* key, int length) const {
    // Most keys differ within their first eight bytes: those decide without memcmp.
    const bool byPrefix = length >= 8;
    const uint64_t wanted = byPrefix ? Prefix(key) : 0;
    int lo = 0;
    int hi = Count();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const uint8_t* k = Key(mid);
        bool less;
        if (byPrefix) {
            const uint64_t have = Prefix(k);
            less = have != wanted ? have < wanted : std::memcmp(k + 8, key + 8, size_t(length - 8)) < 0;
        } else {
            less = std::memcmp(k, key, size_t(length)) < 0;
        }
        if (less)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals Count() only when every key is smaller; -1 reports that case.
    return lo < Count() ? lo : -1;
}

// ---- IndexMgr ----------------------------------------------------------------------------

IndexMgr::IndexMgr(const std::string& path, int keyLength, bool unique)
    : FileMgr(path, kNodeRecordLength, kCached, kOpenLater), m_node(keyLength), m_aux(keyLength) {
    // Init runs first, so the key length is validated before LoadDescriptor compares it with the
    // item size stored on disk.
    Init(keyLength, unique);
    // A file that cannot be opened leaves the index closed; the owner tests IsOpen().
    (void)Open();
}

IndexMgr::IndexMgr(const std::string& path, int keyLength, bool unique, int descriptor, int n)
    : FileMgr(path, kNodeRecordLength, kCached, kAdopt, descriptor),
      m_number(n),
      m_node(keyLength),
      m_aux(keyLength) {
    Init(keyLength, unique);
    // LoadDescriptor reads from the adopted descriptor, so it runs only when one was actually
    // adopted.
    if (IsOpen()) LoadDescriptor(n);
}

IndexMgr::~IndexMgr() = default;

void IndexMgr::Init(int keyLength, bool unique) {
    if (keyLength <= 0) IsamFatal("Error: Index Item Size Is Zero!");
    // Capacity is (1022-16)/(keyLength+4); at least 3 entries fit only while keyLength <= 331.
    if (m_node.Capacity() < 3) IsamFatal("Error: Index Item Size Too Large!");
    // A non-unique key ends in a 4-byte suffix that CompareLength drops, so some key bytes must
    // precede it.
    if (!unique && keyLength <= 4) IsamFatal("Error: Index Item Size Is Zero!");
    m_keyLength = keyLength;
    m_unique = unique;
}

int IndexMgr::Open() {
    if (FileMgr::Open() != 0) return -1;
    LoadDescriptor(m_number);
    return 0;
}

void IndexMgr::Close() {
    m_top = -1;
    m_nodeSlot = -1;
    FileMgr::Close();
}

void IndexMgr::AttachDescriptor(int fd) {
    m_top = -1;
    m_nodeSlot = -1;
    AdoptDescriptor(fd);
    if (IsOpen()) LoadDescriptor(m_number);
}

// Descriptor n lies at 16 + 16*n in the header: root at 0, first leaf at 4, exists flag at 8 (-1
// made, 0 not made), item size at 12. Loading it resets the position.
void IndexMgr::LoadDescriptor(int n) {
    if (n < 0 || n >= kMaxDescriptors) IsamFatal("Error: Too Many Indexes!");
    m_number = n;
    m_top = -1;
    m_nodeSlot = -1;
    m_createdNow = false;
    if (!IsOpen()) return;
    uint8_t d[kDescriptorSize];
    if (Read(Descriptor(), d, DescriptorOffset(0), kDescriptorSize) != kDescriptorSize)
        Damaged("index descriptor");
    int32_t exists;
    std::memcpy(&exists, d + 8, 4);
    if (exists == 0) {
        // A reader makes no index: it finds the index missing (Made()).
        if (ReadOnly()) {
            m_exists = 0;
            m_root = m_firstLeaf = -1;
            return;
        }
        CreateIndex(n);
        return;
    }
    uint16_t itemSize;
    std::memcpy(&m_root, d, 4);
    std::memcpy(&m_firstLeaf, d + 4, 4);
    std::memcpy(&itemSize, d + 12, 2);
    // Any exists value other than -1 or 0, or a negative link, counts as damage.
    if (exists != -1 || m_root < 0 || m_firstLeaf < 0) Damaged("index descriptor");
    // A differing item size means the file was built with another key length, which is reported as
    // out of sync rather than as damage.
    if (itemSize != m_keyLength + 4) IsamFatal("%s", kIsamOutOfSync);
    m_exists = exists;
}

void IndexMgr::WriteDescriptor() {
    // The zeroed buffer keeps bytes 14-15 of the descriptor zero.
    uint8_t d[kDescriptorSize] = {};
    uint16_t itemSize = uint16_t(m_keyLength + 4);
    std::memcpy(d, &m_root, 4);
    std::memcpy(d + 4, &m_firstLeaf, 4);
    std::memcpy(d + 8, &m_exists, 4);
    std::memcpy(d + 12, &itemSize, 2);
    WriteBytes(d, DescriptorOffset(0), kDescriptorSize);
}

void IndexMgr::CreateIndex(int n) {
    m_number = n;
    m_aux.Clear(IndexNode::kLeaf);
    // The new index is a single empty leaf that serves as both root and first leaf.
    m_root = m_firstLeaf = NewNode(m_aux);
    m_exists = -1;
    WriteDescriptor();
    m_createdNow = true;
    WriteHeaderField(kIndexCountField, n + 1);
}

// Called by NewRecord and the other record loads of FileMgr; the node image lands in m_node.
void IndexMgr::LoadRecord(const uint8_t* record) {
    std::memcpy(m_node.Image(), record, size_t(kNodeRecordLength));
}

void IndexMgr::StoreRecord(uint8_t* record) {
    // m_storeSource is set only inside NewNode, so a new slot receives that node's image;
    // otherwise it receives m_node's image.
    std::memcpy(record, m_storeSource ? m_storeSource : m_node.Image(),
                size_t(kNodeRecordLength));
}

// Reads the whole slot, status word included, straight from the descriptor. FileMgr's current slot
// and slot image are left as they are.
void IndexMgr::Load(IndexNode& node, int32_t slot) {
    if (slot < 0) Damaged("node link");
    if (Read(Descriptor(), node.Slot(), SlotOffset(slot), SlotLength()) != SlotLength())
        Damaged("node link beyond the end of the file");
    Check(node.View(), node.Capacity());
    node.cursor = -1;
}

void IndexMgr::Check(const IndexNodeView& node, int capacity) const {
    if (node.SlotStatus() != kSlotLive) Damaged("link to a deleted node");
    if (node.Type() != IndexNode::kLeaf && node.Type() != IndexNode::kInner)
        Damaged("node type");
    if (node.Count() > capacity) Damaged("node entry count");
}

void IndexMgr::Store(IndexNode& node, int32_t slot) {
    // Clearing the status word marks the slot live (kSlotLive); only live nodes are ever stored.
    std::memset(node.Slot(), 0, 2);
    WriteBytes(node.Slot(), SlotOffset(slot), SlotLength());
}

// Resetting m_checkedSlot makes MoveToNeighbour re-check the key order of a node that was not
// entered from a neighbour.
void IndexMgr::ReadNode(int32_t slot) {
    m_nodeSlot = -1;
    m_checkedSlot = -1;
    Load(m_node, slot);
    m_nodeSlot = slot;
}

int32_t IndexMgr::NewNode(const IndexNode& node) {
    m_storeSource = node.Image();
    // NewRecord reuses the most recently freed slot, or else appends, and leaves the new slot
    // current; CurrentSlot then names it.
    int rc = NewRecord();
    m_storeSource = nullptr;
    if (rc != 0) Damaged("index file closed");
    return CurrentSlot();
}

void IndexMgr::FreeNode(int32_t slot) {
    // FreeRecord works on FileMgr's current slot, so that slot is set first; it then goes to the
    // head of the free list.
    SetCurrent(slot);
    if (FreeRecord() != 0) Damaged("index file closed");
}

int IndexMgr::FindChild(const IndexNodeView& node, const uint8_t* key, int& cursor) const {
    int n = node.Count();
    if (n == 0) {
        cursor = -1;
        return -1;
    }
    int pos = node.LowerBound(key, m_keyLength);
    // No key is at least key. A leaf puts the cursor after its last entry. An inner node descends
    // into its last child, which takes every key above the last separator.
    if (pos < 0) {
        if (node.IsLeaf()) {
            cursor = n;
            return -1;
        }
        pos = n - 1;
    }
    cursor = pos;
    return node.Pointer(pos);
}

IndexNodeView IndexMgr::Visit(int32_t slot) {
    if (!Cached()) {
        ReadNode(slot);
        return m_node.View();
    }
    // While an inner node is being viewed, no node is current.
    m_nodeSlot = -1;
    m_checkedSlot = -1;
    if (slot < 0) Damaged("node link");
    const uint8_t* bytes = PeekCached(Descriptor(), SlotOffset(slot), SlotLength());
    if (!bytes) Damaged("node link beyond the end of the file");
    const IndexNodeView node(bytes, m_keyLength + 4);
    Check(node, m_node.Capacity());
    // Inner nodes are returned as views into the cached bytes, without a copy. Leaves are copied,
    // because the cursor and any later edit need m_node.
    if (!node.IsLeaf()) return node;
    std::memcpy(m_node.Slot(), bytes, size_t(SlotLength()));
    m_nodeSlot = slot;
    return m_node.View();
}

int32_t IndexMgr::Search(const uint8_t* key) {
    m_top = -1;
    m_nodeSlot = -1;
    if (!IsOpen()) return -1;
    int32_t slot = m_root;
    for (;;) {
        // Bounding the depth by kMaxLevels stops a damaged link cycle from looping forever.
        if (m_top + 1 >= kMaxLevels) Damaged("index too deep");
        const IndexNodeView node = Visit(slot);
        int cursor;
        const int32_t child = FindChild(node, key, cursor);
        m_path[++m_top] = {slot, cursor};
        if (node.IsLeaf()) {
            m_node.cursor = cursor;
            break;
        }
        if (child < 0) Damaged("empty inner node");
        slot = child;
    }
    AssertPosition();
    // On a non-unique index only CompareLength bytes are compared, so any entry with an equal key
    // prefix counts as a match. With no entry under the cursor, CurrentRecord gives -1.
    return CompareKeyAtCursor(key) == 0 ? CurrentRecord() : -1;
}

int32_t IndexMgr::CurrentRecord() const {
    if (m_nodeSlot < 0 || m_node.cursor < 0 || m_node.cursor >= m_node.Count()) return -1;
    return m_node.Pointer(m_node.cursor);
}

int IndexMgr::CompareKeyAtCursor(const uint8_t* key) const {
    if (m_nodeSlot < 0 || m_node.cursor < 0 || m_node.cursor >= m_node.Count()) return 0;
    return std::memcmp(key, m_node.Key(m_node.cursor), size_t(CompareLength()));
}

int IndexMgr::InsertKey(int32_t recordNumber, const uint8_t* key) {
    if (!IsOpen()) return -1;
    Search(key);
    int n = m_node.Count();
    // The cursor is -1 only on an empty leaf, in which case the entry goes in at position 0.
    int c = m_node.cursor < 0 ? 0 : m_node.cursor;
    // The full key, suffix included, decides a duplicate, so no two entries of an index are ever
    // equal.
    if (c < n && std::memcmp(m_node.Key(c), key, size_t(m_keyLength)) == 0) return kDuplicate;
    if (n >= m_node.Capacity()) Damaged("node entry count");
    m_node.InsertEntry(c, recordNumber, key);
    m_node.cursor = c;
    m_path[m_top].cursor = c;
    WriteNode();
    // A node that has just filled breaks the Count() < Capacity() invariant, so it is split at
    // once. The new Search rebuilds the path and positions the cursor at the inserted key.
    if (m_node.Count() >= m_node.Capacity()) {
        SplitNode();
        Search(key);
    }
    AssertPosition();
    return 0;
}

// Splits the full node at the deepest path level, and its parents while they fill up.
void IndexMgr::SplitNode() {
    uint8_t k1[IndexNode::kImageSize];
    uint8_t k2[IndexNode::kImageSize];
    const size_t kl = size_t(m_keyLength);
    for (int level = m_top;; --level) {
        ReadNode(m_path[level].node);
        const int32_t left = m_nodeSlot;
        const int32_t oldNext = m_node.NextNode();
        m_aux.Clear(m_node.Type());
        // The left half keeps its slot, so the parent's pointer, the first leaf and the prev link
        // of the left neighbour stay valid. For example, 62 entries split into 31 and 31.
        m_node.MoveTail(m_node.Count() / 2, m_aux);
        m_aux.SetPrevNode(left);
        m_aux.SetNextNode(oldNext);
        // k1 and k2 become the separators of the left and right halves: the last key of each.
        std::memcpy(k2, m_aux.Key(m_aux.Count() - 1), kl);
        std::memcpy(k1, m_node.Key(m_node.Count() - 1), kl);
        const int32_t right = NewNode(m_aux);
        m_node.SetNextNode(right);
        WriteNode();
        if (oldNext != -1) {
            Load(m_aux, oldNext);
            if (m_aux.PrevNode() != left) Damaged("node chain");
            m_aux.SetPrevNode(right);
            Store(m_aux, oldNext);
        }
        // Splitting the root adds a level: a new inner root with two entries. The first leaf does
        // not change.
        if (level == 0) {
            m_aux.Clear(IndexNode::kInner);
            m_aux.InsertEntry(0, left, k1);
            m_aux.InsertEntry(1, right, k2);
            m_root = NewNode(m_aux);
            WriteDescriptor();
            break;
        }
        ReadNode(m_path[level - 1].node);
        int c = m_path[level - 1].cursor;
        if (c < 0 || c >= m_node.Count() || m_node.Pointer(c) != left) Damaged("parent link");
        if (m_node.Count() >= m_node.Capacity()) Damaged("node entry count");
        // The parent entry that pointed to the left half takes k1, and the right half's entry is
        // inserted right after it with k2.
        std::memcpy(m_node.Key(c), k1, kl);
        m_node.InsertEntry(c + 1, right, k2);
        WriteNode();
        // Only a parent that has filled up in turn is split on the next pass.
        if (m_node.Count() < m_node.Capacity()) break;
    }
    // Nodes on the path were rewritten, so the path and the current node are dropped; the caller
    // searches again.
    m_top = -1;
    m_nodeSlot = -1;
}

// The separators above `level` that name the current node take its key under the cursor,
// up to the first level where the entry is not the last; the node is current again after.
void IndexMgr::UpdateParentKey(int level) {
    const size_t kl = size_t(m_keyLength);
    // m_edge holds the key that becomes the new separator.
    std::memcpy(m_edge, m_node.Key(m_node.cursor), kl);
    const int cursor = m_node.cursor;
    int32_t child = m_nodeSlot;
    for (int lv = level - 1; lv >= 0; --lv) {
        ReadNode(m_path[lv].node);
        int c = m_path[lv].cursor;
        if (c < 0 || c >= m_node.Count() || m_node.Pointer(c) != child) Damaged("parent link");
        std::memcpy(m_node.Key(c), m_edge, kl);
        WriteNode();
        // Climbing stops at the first ancestor whose entry is not its last, since the separators
        // above that ancestor do not change.
        if (c != m_node.Count() - 1) break;
        child = m_nodeSlot;
    }
    ReadNode(m_path[level].node);
    m_node.cursor = cursor;
}

int IndexMgr::DeleteKey() {
    if (!IsOpen() || m_nodeSlot < 0) return -1;
    if (m_node.cursor < 0 || m_node.cursor >= m_node.Count()) return -1;
    // The path is valid only when the last Search ended at this node. Otherwise Search rebuilds it
    // from the cursor's key, which is unique because the full key decides duplicates.
    if (m_top < 0 || m_path[m_top].node != m_nodeSlot) {
        std::memcpy(m_edge, m_node.Key(m_node.cursor), size_t(m_keyLength));
        Search(m_edge);
        int c = m_node.cursor;
        if (c < 0 || c >= m_node.Count() ||
            std::memcmp(m_node.Key(c), m_edge, size_t(m_keyLength)) != 0)
            Damaged("index entry not found");
    }
    m_path[m_top].cursor = m_node.cursor;
    AssertPosition();

    const int leafLevel = m_top;
    const int32_t followLeaf = m_node.NextNode();
    const int32_t prevLeaf = m_node.PrevNode();
    int level = leafLevel;
    for (;;) {
        const int c = m_path[level].cursor;
        const int32_t slot = m_nodeSlot;
        // Removing the last entry lowers the node's maximum, so its separators above must follow.
        const bool wasLast = c == m_node.Count() - 1;
        m_node.RemoveEntry(c);
        const int n = m_node.Count();
        if (n > 0) {
            WriteNode();
            if (wasLast) {
                if (level > 0) {
                    m_node.cursor = n - 1;
                    UpdateParentKey(level);
                }
            } else if (level == 0 && !m_node.IsLeaf() && n == 1) {
                // An inner root left with one child hands the root to that child.
                m_root = m_node.Pointer(0);
                FreeNode(slot);
                WriteDescriptor();
                m_nodeSlot = -1;
                break;
            }
            // With the cursor at c-1, the next step lands on the entry that followed the removed
            // one.
            m_node.cursor = c - 1;
            break;
        }
        // Only the root may remain as an empty node. An inner root emptied here becomes the single
        // leaf, and therefore also the first leaf.
        if (level == 0) {
            // The root becomes an empty leaf.
            m_node.Clear(IndexNode::kLeaf);
            WriteNode();
            if (m_firstLeaf != slot) {
                m_firstLeaf = slot;
                WriteDescriptor();
            }
            break;
        }
        const int32_t prev = m_node.PrevNode();
        const int32_t next = m_node.NextNode();
        const bool leaf = m_node.IsLeaf();
        // Below the root an empty node is freed and unlinked from its level's chain. The loop then
        // goes up to remove the parent entry that pointed to it.
        FreeNode(slot);
        if (prev != -1) {
            Load(m_aux, prev);
            if (m_aux.NextNode() != slot) Damaged("node chain");
            m_aux.SetNextNode(next);
            Store(m_aux, prev);
        }
        if (next != -1) {
            Load(m_aux, next);
            if (m_aux.PrevNode() != slot) Damaged("node chain");
            m_aux.SetPrevNode(prev);
            Store(m_aux, next);
        }
        if (prev == -1 && leaf) {
            // When the leftmost leaf is freed, the next leaf becomes the first leaf. With no next
            // leaf the parents empty in turn and the root becomes the leaf.
            m_firstLeaf = next != -1 ? next : m_root;
            WriteDescriptor();
        }
        --level;
        ReadNode(m_path[level].node);
        m_node.cursor = m_path[level].cursor;
        if (m_node.cursor < 0 || m_node.cursor >= m_node.Count() ||
            m_node.Pointer(m_node.cursor) != slot)
            Damaged("parent link");
    }
    // The original leaf was freed. The position moves before the first entry of the following
    // leaf, after the last entry of the previous leaf, or to the root when no leaf remains besides
    // it.
    if (level < leafLevel) {
        // A parent entry went: continue before the first entry of the following leaf.
        if (followLeaf != -1) {
            ReadNode(followLeaf);
        } else if (prevLeaf != -1) {
            ReadNode(prevLeaf);
            m_node.cursor = m_node.Count();
        } else {
            ReadNode(m_root);
        }
    }
    m_top = -1;
    AssertPosition();
    return 0;
}

// Strictly ascending: an equal neighbouring key also fails.
bool IndexMgr::Ascending(const IndexNode& node) const {
    for (int i = 1; i < node.Count(); ++i)
        if (std::memcmp(node.Key(i - 1), node.Key(i), size_t(m_keyLength)) >= 0) return false;
    return true;
}

// Crosses to the next or previous node of the level; the chain must be consistent and its
// keys ascending, so a damaged chain can never loop. A node entered this way was checked on
// entry, so only a node reached otherwise is checked before it is left.
void IndexMgr::MoveToNeighbour(bool forward) {
    // m_edge keeps the boundary key of the node being left. The node entered must be of the same
    // type, non-empty, link back to the node left, ascend, and extend the order across that
    // boundary.
    m_top = -1;
    if (m_checkedSlot != m_nodeSlot && !Ascending(m_node)) Damaged("key order");
    const int32_t from = m_nodeSlot;
    const uint16_t type = m_node.Type();
    const int n = m_node.Count();
    const size_t kl = size_t(m_keyLength);
    if (n > 0) std::memcpy(m_edge, m_node.Key(forward ? n - 1 : 0), kl);
    ReadNode(forward ? m_node.NextNode() : m_node.PrevNode());
    const int m = m_node.Count();
    if (m_node.Type() != type || m == 0 ||
        (forward ? m_node.PrevNode() : m_node.NextNode()) != from)
        Damaged("node chain");
    if (!Ascending(m_node)) Damaged("key order");
    m_checkedSlot = m_nodeSlot;
    if (n > 0) {
        int cmp = std::memcmp(m_node.Key(forward ? 0 : m - 1), m_edge, kl);
        if (forward ? cmp <= 0 : cmp >= 0) Damaged("key order");
    }
    m_node.cursor = forward ? 0 : m - 1;
}

// MoveToNeighbour never enters an empty node, so the inner loop crosses once per node. At the end
// the cursor stays after the last entry, where Prev can still step back.
int32_t IndexMgr::Steps(int n) {
    if (!IsOpen() || m_nodeSlot < 0) return -1;
    for (int i = 0; i < n; ++i) {
        ++m_node.cursor;
        while (m_node.cursor >= m_node.Count()) {
            if (m_node.NextNode() == -1) {
                m_node.cursor = m_node.Count();
                return -1;
            }
            MoveToNeighbour(true);
        }
    }
    AssertPosition();
    return CurrentRecord();
}

// At the start the cursor stays at -1, before the first entry, where Next can still step forward.
int32_t IndexMgr::Prev(int n) {
    if (!IsOpen() || m_nodeSlot < 0) return -1;
    for (int i = 0; i < n; ++i) {
        --m_node.cursor;
        while (m_node.cursor < 0) {
            if (m_node.PrevNode() == -1) {
                m_node.cursor = -1;
                return -1;
            }
            MoveToNeighbour(false);
        }
    }
    AssertPosition();
    return CurrentRecord();
}

void IndexMgr::Rewind() {
    m_top = -1;
    m_nodeSlot = -1;
    if (!IsOpen()) return;
    ReadNode(m_firstLeaf);
    // The first leaf must be a leaf without a previous node, or the descriptor is damaged.
    if (!m_node.IsLeaf() || m_node.PrevNode() != -1) Damaged("first leaf");
    AssertPosition();
}

void IndexMgr::AssertPosition() const {
#ifndef NDEBUG
    assert(m_top >= -1 && m_top < kMaxLevels);
    // These checks are skipped with NDEBUG. They require a current node whose cursor lies within
    // -1..Count() and which holds fewer entries than capacity, and a held path that starts at the
    // root and ends at the current node.
    if (m_nodeSlot >= 0) {
        assert(m_node.cursor >= -1 && m_node.cursor <= m_node.Count());
        assert(m_node.Count() < m_node.Capacity());
    }
    if (m_top >= 0) {
        assert(m_path[0].node == m_root);
        assert(m_path[m_top].node == m_nodeSlot);
        for (int level = 0; level < m_top; ++level) assert(m_path[level].cursor >= 0);
    }
#endif
}
