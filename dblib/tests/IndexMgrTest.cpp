// IndexMgr: node capacities, splits, deletion with separator updates and freed nodes, and the
// position after DeleteKey.
#include "dblib/testsupport/EngineTestSupport.h"

#include "dblib/IndexMgr.h"

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace enginetest;

namespace {

// Holds the four key bytes that IsamMgr::SortKeyNumber writes for an int, so Key4(k).b can go
// wherever the index wants a key.
struct Key4 {
    explicit Key4(int32_t v) { IsamMgr::SortKeyNumber(b, v); }
    uint8_t b[4];
};

// Reads the four bytes big-endian and subtracts 0x80000000, so the tests read keys as the inverse
// of SortKeyNumber: bytes 80 00 00 3E give 0x8000003E - 0x80000000 = 62.
int32_t KeyValue(const uint8_t* k) {
    return int32_t((uint32_t(k[0]) << 24 | uint32_t(k[1]) << 16 | uint32_t(k[2]) << 8 | k[3]) -
                   0x80000000u);
}

using Key = std::vector<uint8_t>;

// An index file built straight from the rules of the tree, independent of IndexMgr: node
// images in a byte vector, slots from the free list (most recently freed first) or appended.
class ModelIndex {
public:
    // Capacity counts the entries a 1024-byte slot can hold: 4-byte keys give (1022 - 16) / 8 =
    // 125, the same figure NodeCapacities expects from IndexNode.
    explicit ModelIndex(int keyLength)
        : m_kl(keyLength), m_item(keyLength + 4), m_capacity((1022 - 16) / (keyLength + 4)) {
        m_file.assign(1024, 0);
        Put(0, 2, 1024);
        Put(2, 2, 1024);
        // Offset 8 is the head of the free-slot list; -1 means no freed slot, so NewSlot appends.
        Put(8, 4, -1);
        Node leaf;
        leaf.leaf = true;
        // The slot count at offset 4 starts at zero, so the empty root leaf takes slot 0 and is
        // also the first leaf.
        m_root = m_firstLeaf = NewSlot(leaf);
        Put(12, 2, 1);
    }

    // A leaf never keeps m_capacity entries: the insert that reaches it splits at once, so 4-byte
    // keys hold at most 124 per leaf.
    void Insert(int32_t record, const Key& key) {
        std::vector<Level> path = Search(key);
        Node leaf = Read(path.back().slot);
        // FindChild gives -1 for an empty leaf, so the new entry then goes to position 0.
        int c = std::max(path.back().cursor, 0);
        ASSERT_FALSE(c < int(leaf.e.size()) && leaf.e[size_t(c)].key == key) << "duplicate";
        leaf.e.insert(leaf.e.begin() + c, Entry{record, key});
        Write(path.back().slot, leaf);
        if (int(leaf.e.size()) == m_capacity) Split(path);
    }

    // Removes the entry, then climbs the search path: an emptied node is freed and unlinked and
    // the loop repeats on its parent, while a node that keeps entries ends the walk.
    void Erase(const Key& key) {
        std::vector<Level> path = Search(key);
        int level = int(path.size()) - 1;
        {
            Node leaf = Read(path.back().slot);
            int c = path.back().cursor;
            ASSERT_TRUE(c >= 0 && c < int(leaf.e.size()) && leaf.e[size_t(c)].key == key);
        }
        for (;;) {
            // Read fresh each pass, because the level below may have changed this node's
            // neighbours or the free list.
            const int32_t slot = path[size_t(level)].slot;
            Node n = Read(slot);
            const int c = path[size_t(level)].cursor;
            // Kept before the erase so the parent entry of an emptied node can still be found by
            // the key it used to end with.
            const Key last = n.e.back().key;
            const bool wasLast = c == int(n.e.size()) - 1;
            n.e.erase(n.e.begin() + c);
            if (!n.e.empty()) {
                Write(slot, n);
                // Only a removed last entry changes the node's highest key, and only that key is a
                // separator in the parent.
                if (wasLast) {
                    if (level > 0) UpdateParentKey(path, level, n.e.back().key);
                } else if (level == 0 && !n.leaf && n.e.size() == 1) {
                    // Reached only when the root lost an entry other than its last one and a
                    // single child remains: the child becomes the root, and the freed root slot
                    // keeps its rewritten one-entry image.
                    m_root = n.e[0].pointer;
                    FreeSlot(slot);
                }
                return;
            }
            // An emptied root is not freed; it becomes an empty leaf, the same shape as a new
            // index.
            if (level == 0) {
                n.leaf = true;
                Write(slot, n);
                return;
            }
            // Freeing overwrites the prev link with the free-list link, which is why prev and next
            // were read into n beforehand.
            FreeSlot(slot);
            if (n.prev != -1) {
                Node p = Read(n.prev);
                p.next = n.next;
                Write(n.prev, p);
            }
            if (n.next != -1) {
                Node q = Read(n.next);
                q.prev = n.prev;
                Write(n.next, q);
            }
            // A first leaf has no prev; its next leaf takes over, or the root when no leaf
            // follows.
            if (n.prev == -1 && n.leaf) m_firstLeaf = n.next != -1 ? n.next : m_root;
            --level;
            // The parent's entry for the freed child is the first key not smaller than the child's
            // old last key.
            path[size_t(level)].cursor = FindChild(Read(path[size_t(level)].slot), last);
        }
    }

    // Writes the descriptor at offset 16 (root, first leaf, -1, item size) only here, so the
    // header matches IndexMgr's file only after this call.
    std::vector<uint8_t> Bytes() {
        const int d = 16;
        Put(d, 4, m_root);
        Put(d + 4, 4, m_firstLeaf);
        Put(d + 8, 4, -1);
        Put(d + 12, 2, m_item);
        return m_file;
    }
    int32_t Root() const { return m_root; }

private:
    // In a leaf pointer is a record number; in an inner node it is a child slot, and key is the
    // highest key under that child.
    struct Entry {
        int32_t pointer;
        Key key;
    };
    // prev and next link nodes of one level into a chain; -1 ends it.
    struct Node {
        int32_t prev = -1;
        int32_t next = -1;
        bool leaf = false;
        std::vector<Entry> e;
    };
    // One step of a search path: the node's slot and the entry index chosen in it; the path starts
    // at the root.
    struct Level {
        int32_t slot;
        int cursor;
    };

    // Little-endian; 2-byte values are sign-extended, so a stored 0xFFFF reads back as -1.
    int32_t Get(size_t at, int width) const {
        uint32_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | m_file[at + size_t(i)];
        return width == 2 ? int32_t(int16_t(v)) : int32_t(v);
    }
    // Grows the file with zeros when writing past its end.
    void Put(size_t at, int width, int32_t v) {
        if (m_file.size() < at + size_t(width)) m_file.resize(at + size_t(width), 0);
        for (int i = 0; i < width; ++i) m_file[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    }
    // Slot 0 starts right after the 1024-byte header.
    static size_t SlotAt(int32_t slot) { return 1024 + size_t(slot) * 1024; }

    // Slot layout: status at 0, prev at 2, next at 6, entry count at 10, leaf flag at 12, entries
    // from 18, each a 4-byte pointer followed by the key.
    Node Read(int32_t slot) const {
        const size_t at = SlotAt(slot);
        // A live slot has status 0; FreeSlot sets it to 1.
        EXPECT_EQ(Get(at, 2), 0) << "read of a free slot " << slot;
        Node n;
        n.prev = Get(at + 2, 4);
        n.next = Get(at + 6, 4);
        const int count = Get(at + 10, 2);
        n.leaf = Get(at + 12, 2) == -1;
        for (int i = 0; i < count; ++i) {
            const size_t e = at + 2 + 16 + size_t(i) * size_t(m_item);
            n.e.push_back({Get(e, 4), Key(m_file.begin() + long(e) + 4,
                                          m_file.begin() + long(e) + 4 + m_kl)});
        }
        return n;
    }
    // Clears the whole slot first, so the status becomes 0 and no bytes of removed entries remain
    // behind the new count.
    void Write(int32_t slot, const Node& n) {
        const size_t at = SlotAt(slot);
        if (m_file.size() < at + 1024) m_file.resize(at + 1024, 0);
        std::fill(m_file.begin() + long(at), m_file.begin() + long(at) + 1024, 0);
        Put(at + 2, 4, n.prev);
        Put(at + 6, 4, n.next);
        Put(at + 10, 2, int32_t(n.e.size()));
        Put(at + 12, 2, n.leaf ? 0xFFFF : 0);
        for (size_t i = 0; i < n.e.size(); ++i) {
            const size_t e = at + 2 + 16 + i * size_t(m_item);
            Put(e, 4, n.e[i].pointer);
            std::copy(n.e[i].key.begin(), n.e[i].key.end(), m_file.begin() + long(e) + 4);
        }
    }
    // Takes the head of the free list, whose link at slot + 2 becomes the new head, or appends a
    // slot and raises the count at offset 4.
    int32_t NewSlot(const Node& n) {
        int32_t head = Get(8, 4);
        int32_t slot;
        if (head == -1) {
            slot = Get(4, 4);
            Put(4, 4, slot + 1);
        } else {
            slot = head;
            Put(8, 4, Get(SlotAt(slot) + 2, 4));
        }
        Write(slot, n);
        return slot;
    }
    // Marks the slot freed and pushes it on the list, so the most recently freed slot is the next
    // one reused; its entries stay in the file.
    void FreeSlot(int32_t slot) {
        Put(SlotAt(slot), 2, 1);
        Put(SlotAt(slot) + 2, 4, Get(8, 4));
        Put(8, 4, slot);
    }
    // Position of the first key not smaller; an inner node gives its last entry when every
    // key is smaller, a leaf its count.
    static int FindChild(const Node& n, const Key& key) {
        if (n.e.empty()) return -1;
        for (size_t i = 0; i < n.e.size(); ++i)
            if (!(n.e[i].key < key)) return int(i);
        return n.leaf ? int(n.e.size()) : int(n.e.size()) - 1;
    }
    // Descends from the root through the entry FindChild picks until it reaches a leaf.
    std::vector<Level> Search(const Key& key) const {
        std::vector<Level> path;
        for (int32_t slot = m_root;;) {
            Node n = Read(slot);
            int c = FindChild(n, key);
            path.push_back({slot, c});
            if (n.leaf) return path;
            slot = n.e[size_t(c)].pointer;
        }
    }
    // Inserts before the first strictly greater key, so an equal key lands after the existing one.
    static void InsertInOrder(Node& n, Entry e) {
        auto at = std::find_if(n.e.begin(), n.e.end(), [&](const Entry& x) { return e.key < x.key; });
        n.e.insert(at, std::move(e));
    }
    // Splits the node at each level from the leaf upward, and continues only while the rewritten
    // parent has reached m_capacity.
    void Split(const std::vector<Level>& path) {
        for (int level = int(path.size()) - 1;; --level) {
            const int32_t left = path[size_t(level)].slot;
            Node n = Read(left);
            Node r;
            r.leaf = n.leaf;
            // The right half gets the extra entry: 125 entries leave 62 on the left and move 63 to
            // the right.
            r.e.assign(n.e.begin() + long(n.e.size() / 2), n.e.end());
            n.e.resize(n.e.size() / 2);
            r.prev = left;
            r.next = n.next;
            const int32_t right = NewSlot(r);
            // Each half is described in its parent by its own last key.
            const Key k2 = r.e.back().key;
            const int32_t oldNext = n.next;
            n.next = right;
            const Key k1 = n.e.back().key;
            Write(left, n);
            // The old right neighbour now follows the new node, so its prev link must point at it.
            if (oldNext != -1) {
                Node o = Read(oldNext);
                o.prev = right;
                Write(oldNext, o);
            }
            // Splitting the root adds a level: a new inner root holding the two halves.
            if (level == 0) {
                Node root;
                root.e = {{left, k1}, {right, k2}};
                m_root = NewSlot(root);
                return;
            }
            const int32_t parentSlot = path[size_t(level) - 1].slot;
            Node p = Read(parentSlot);
            // The single entry for the unsplit node goes and two entries for the halves replace
            // it.
            p.e.erase(p.e.begin() + FindChild(p, k2));
            InsertInOrder(p, {left, k1});
            InsertInOrder(p, {right, k2});
            Write(parentSlot, p);
            if (int(p.e.size()) < m_capacity) return;
        }
    }
    // Sets the new highest key as the separator at each higher level, stopping at the first level
    // where the changed entry is not its node's last.
    void UpdateParentKey(const std::vector<Level>& path, int level, const Key& key) {
        for (int lv = level - 1; lv >= 0; --lv) {
            Node p = Read(path[size_t(lv)].slot);
            const int c = path[size_t(lv)].cursor;
            p.e[size_t(c)].key = key;
            Write(path[size_t(lv)].slot, p);
            if (c != int(p.e.size()) - 1) return;
        }
    }

    int m_kl;
    int m_item;
    // Inner nodes and leaves split at this same count.
    int m_capacity;
    int32_t m_root = -1;
    int32_t m_firstLeaf = -1;
    std::vector<uint8_t> m_file;
};

// Each test gets its own temporary directory and index path; fatal catches the library's fatal
// reports for the tests that check their text.
class IndexMgrTest : public ::testing::Test {
protected:
    // Inserts keys with record number = 1000 + key.
    void InsertRange(IndexMgr& idx, int from, int to) {
        for (int k = from; k <= to; ++k) ASSERT_EQ(idx.InsertKey(1000 + k, Key4(k).b), 0) << k;
    }
    // Collects record numbers in key order from the start of the index until Next reports the end
    // with a negative value.
    std::vector<int32_t> Walk(IndexMgr& idx) {
        std::vector<int32_t> recs;
        idx.Rewind();
        for (int32_t r; (r = idx.Next(1)) >= 0;) recs.push_back(r);
        return recs;
    }
    // Deletion works on the entry under the cursor, so the search must first find exactly this
    // key's record.
    void Delete(IndexMgr& idx, int k) {
        ASSERT_EQ(idx.Search(Key4(k).b), 1000 + k);
        ASSERT_EQ(idx.DeleteKey(), 0);
    }

    TempDir dir;
    std::string path = dir.File("t.dtx");
    CatchFatal fatal;
};

TEST_F(IndexMgrTest, NodeCapacities) {
    struct {
        int keyLength;
        int capacity;
    } cases[] = {{4, 125}, {8, 83}, {12, 62}, {24, 35}, {32, 27}};
    for (auto c : cases) EXPECT_EQ(IndexNode(c.keyLength).Capacity(), c.capacity) << c.keyLength;
    EXPECT_THROW(IndexMgr(path, 0, true), Fatal);
    EXPECT_EQ(fatal.error, "Error: Index Item Size Is Zero!");
}

TEST_F(IndexMgrTest, NewIndexIsOneEmptyLeaf) {
    {
        IndexMgr idx(path, 4, true);
        EXPECT_TRUE(idx.CreatedNow());
        EXPECT_EQ(idx.Search(Key4(5).b), -1);
        idx.Rewind();
        EXPECT_EQ(idx.Next(1), -1);
        EXPECT_EQ(idx.Prev(1), -1);
        EXPECT_EQ(idx.DeleteKey(), -1);
    }
    std::vector<uint8_t> b = ReadAll(path);
    // The 1024-byte header plus one node slot.
    ASSERT_EQ(b.size(), 2048u);
    EXPECT_EQ(Le16(b, 2), 1024);   // slot length
    EXPECT_EQ(Le32(b, 4), 1);      // one node
    EXPECT_EQ(Le16(b, 12), 1);     // index count
    EXPECT_EQ(Le32(b, 16), 0);     // root
    EXPECT_EQ(Le32(b, 20), 0);     // first leaf
    EXPECT_EQ(Le32(b, 24), -1);    // exists
    // Item size is the key length plus the 4-byte pointer.
    EXPECT_EQ(Le16(b, 28), 8);     // item size
    // Slot 0 begins at 1024, so its prev link is at 1024 + 2.
    EXPECT_EQ(Le32(b, 1026), -1);  // no previous node
    EXPECT_EQ(Le32(b, 1030), -1);  // no next node
    EXPECT_EQ(Le16(b, 1034), 0);   // no entries
    // The leaf flag, at slot offset 12.
    EXPECT_EQ(Le16(b, 1036), 0xFFFF);
    IndexMgr again(path, 4, true);
    EXPECT_FALSE(again.CreatedNow());
}

TEST_F(IndexMgrTest, The125thFourByteKeySplitsTheRootLeaf) {
    IndexMgr idx(path, 4, true);
    // 124 entries, one below the capacity of 125, still fit in the root leaf.
    InsertRange(idx, 1, 124);
    idx.ReadNode(idx.Root());
    EXPECT_TRUE(idx.Node().IsLeaf());
    EXPECT_EQ(idx.Node().Count(), 124);

    InsertRange(idx, 125, 125);
    const int32_t oldLeaf = idx.FirstLeaf();
    idx.ReadNode(idx.Root());
    ASSERT_FALSE(idx.Node().IsLeaf());
    ASSERT_EQ(idx.Node().Count(), 2);
    EXPECT_EQ(idx.Node().Pointer(0), oldLeaf);
    // The left half holds keys 1 to 62 and is described by 62; the right holds 63 to 125.
    EXPECT_EQ(KeyValue(idx.Node().Key(0)), 62);
    EXPECT_EQ(KeyValue(idx.Node().Key(1)), 125);
    const int32_t right = idx.Node().Pointer(1);
    idx.ReadNode(oldLeaf);
    EXPECT_EQ(idx.Node().Count(), 62);
    EXPECT_EQ(idx.Node().NextNode(), right);
    idx.ReadNode(right);
    EXPECT_EQ(idx.Node().Count(), 63);
    EXPECT_EQ(idx.Node().PrevNode(), oldLeaf);
    EXPECT_EQ(CheckTree(idx), 125u);
    // The inserted key is under the cursor after a split.
    EXPECT_EQ(idx.Search(Key4(125).b), 1125);
}

TEST_F(IndexMgrTest, DuplicateKeyInUniqueIndexChangesNothing) {
    IndexMgr idx(path, 4, true);
    InsertRange(idx, 1, 10);
    // The duplicate is refused with kDuplicate, and neither the stored record number nor the entry
    // count changes.
    EXPECT_EQ(idx.InsertKey(77, Key4(4).b), IndexMgr::kDuplicate);
    EXPECT_EQ(idx.Search(Key4(4).b), 1004);
    EXPECT_EQ(Walk(idx).size(), 10u);
}

TEST_F(IndexMgrTest, DeletingLastEntryOfALeafLowersSeparatorsUpTheTree) {
    IndexMgr idx(path, 4, true);
    // Leaves hold at most 124 keys and a 125-entry node splits, so 8000 ascending keys need more
    // than two levels.
    InsertRange(idx, 1, 8000);   // three levels
    idx.Search(Key4(1).b);
    ASSERT_EQ(idx.Depth(), 3);
    // The last key of the first inner node's subtree: its leaf is the last child there.
    idx.ReadNode(idx.Root());
    const int32_t firstInner = idx.Node().Pointer(0);
    const int32_t rootSep = KeyValue(idx.Node().Key(0));
    idx.ReadNode(firstInner);
    // The root's first separator equals the last separator of its first child, both naming the
    // same highest key.
    EXPECT_EQ(KeyValue(idx.Node().Key(idx.Node().Count() - 1)), rootSep);

    Delete(idx, rootSep);
    idx.ReadNode(idx.Root());
    // The deleted key was last at every level on its path, so the lower key replaces it in the
    // root as well.
    EXPECT_EQ(KeyValue(idx.Node().Key(0)), rootSep - 1);
    idx.ReadNode(firstInner);
    EXPECT_EQ(KeyValue(idx.Node().Key(idx.Node().Count() - 1)), rootSep - 1);
    EXPECT_EQ(CheckTree(idx), 7999u);

    // The last key of the first leaf: only its own separator changes.
    idx.ReadNode(idx.FirstLeaf());
    const int32_t leafLast = KeyValue(idx.Node().Key(idx.Node().Count() - 1));
    Delete(idx, leafLast);
    idx.ReadNode(firstInner);
    // The first leaf is not the last child of firstInner, so only that inner entry changes and the
    // root keeps its key.
    EXPECT_EQ(KeyValue(idx.Node().Key(0)), leafLast - 1);
    EXPECT_EQ(CheckTree(idx), 7998u);
}

TEST_F(IndexMgrTest, EmptiedFirstLeafIsFreedAndNextDeliversTheFollowingEntry) {
    IndexMgr idx(path, 4, true);
    InsertRange(idx, 1, 125);   // leaves 1..62 and 63..125
    const int32_t first = idx.FirstLeaf();
    ASSERT_EQ(idx.Search(Key4(1).b), 1001);
    // After each DeleteKey, Next(1) must give the entry that followed the deleted one, even once
    // the cursor's leaf has emptied.
    for (int k = 1; k <= 62; ++k) {
        ASSERT_EQ(idx.DeleteKey(), 0) << k;
        ASSERT_EQ(idx.Next(1), 1000 + k + 1) << "after deleting " << k;
    }
    EXPECT_NE(idx.FirstLeaf(), first);
    // The freed slot can still be read as a record, and its status shows it deleted.
    ASSERT_EQ(idx.ReadRecord(first), 0);
    EXPECT_EQ(idx.SlotStatus(), FileMgr::kSlotDeleted);
    // The inner root with one child handed the root over to the remaining leaf.
    EXPECT_EQ(idx.Root(), idx.FirstLeaf());
    EXPECT_EQ(CheckTree(idx), 63u);
    // Erasing every entry leaves an empty leaf root.
    idx.Rewind();
    while (idx.Next(1) >= 0) ASSERT_EQ(idx.DeleteKey(), 0);
    idx.ReadNode(idx.Root());
    EXPECT_TRUE(idx.Node().IsLeaf());
    EXPECT_EQ(idx.Node().Count(), 0);
    EXPECT_EQ(Walk(idx).size(), 0u);
    // The freed nodes are used again before the file grows.
    const int32_t slots = idx.SlotCount();
    InsertRange(idx, 1, 125);
    EXPECT_EQ(idx.SlotCount(), slots);
    InsertRange(idx, 126, 300);
    EXPECT_EQ(CheckTree(idx), 300u);
}

TEST_F(IndexMgrTest, DeletingLastEntryOfTheLastLeafKeepsPrevWorking) {
    IndexMgr idx(path, 4, true);
    InsertRange(idx, 1, 125);
    // Deleting 125 down to 63 empties the right leaf, which is freed.
    for (int k = 125; k >= 63; --k) Delete(idx, k);
    // The last leaf went; the position is after the last remaining entry.
    EXPECT_EQ(idx.Next(1), -1);
    // With the last leaf gone the position sits after 62, so stepping back gives its record.
    EXPECT_EQ(idx.Prev(1), 1062);
    Delete(idx, 30);
    EXPECT_EQ(idx.Next(1), 1031);
    // Prev(2) moves two entries back from 31, past the deleted 30: to 29, then 28.
    EXPECT_EQ(idx.Prev(2), 1028);
    EXPECT_EQ(CheckTree(idx), 61u);
}

// Whole index files against the model for insert and delete orders: every byte, freed slots
// and the free list included.
TEST_F(IndexMgrTest, DeleteOrdersGiveTheModelsFiles) {
    enum Order { kAscending, kDescending, kRandom };
    struct Case {
        int keyLength;
        int count;
        Order insert;
        Order erase;
        int keep;   // keys left after the deletes
    } cases[] = {
        {4, 125, kAscending, kDescending, 62},   // a one-entry root stays
        {4, 125, kAscending, kAscending, 0},
        {4, 400, kAscending, kDescending, 0},
        {4, 400, kRandom, kRandom, 0},
        {4, 400, kAscending, kRandom, 150},
        {32, 1500, kAscending, kDescending, 200},   // three levels
        {32, 1500, kRandom, kAscending, 0},
        {32, 1500, kRandom, kRandom, 300},
        {12, 3000, kRandom, kRandom, 1000},
        {12, 3000, kDescending, kAscending, 40},
    };
    std::mt19937 rng(11);
    // Ascending is the input order; kDescending reverses it, and kRandom shuffles it with the one
    // seeded generator, so every run sees the same orders.
    auto ordered = [&](std::vector<int> v, Order o) {
        if (o == kDescending) std::reverse(v.begin(), v.end());
        if (o == kRandom) std::shuffle(v.begin(), v.end(), rng);
        return v;
    };
    // Every byte starts as v * 7 before SortKeyNumber writes the number at the front, so key bytes
    // past the first four differ from key to key.
    auto keyOf = [](int keyLength, int v) {
        Key k(size_t(keyLength), uint8_t(v * 7));
        IsamMgr::SortKeyNumber(k.data(), v);
        return k;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case " << n++);
        const std::string file = dir.File("m" + std::to_string(n) + ".dtx");
        ModelIndex model(c.keyLength);
        std::vector<int> all(size_t(c.count));
        for (int i = 0; i < c.count; ++i) all[size_t(i)] = i + 1;
        std::vector<int> erased = ordered(all, c.erase);
        // The first count - keep keys of the erase order are deleted; the rest stay.
        erased.resize(size_t(c.count - c.keep));
        // Insert, erase, insert the erased keys again: the file after each phase.
        const std::vector<int> phases[] = {ordered(all, c.insert), erased,
                                           ordered(erased, kRandom)};
        // A new IndexMgr opens the same file for each phase, so each phase also starts from what
        // the previous one left on disk.
        for (int phase = 0; phase < 3; ++phase) {
            {
                IndexMgr idx(file, c.keyLength, true);
                for (int v : phases[phase]) {
                    Key k = keyOf(c.keyLength, v);
                    if (phase == 1) {
                        ASSERT_EQ(idx.Search(k.data()), v);
                        ASSERT_EQ(idx.DeleteKey(), 0);
                        model.Erase(k);
                    } else {
                        ASSERT_EQ(idx.InsertKey(v, k.data()), 0);
                        model.Insert(v, k);
                    }
                    // Stops at once when a model assertion failed inside Insert or Erase.
                    ASSERT_FALSE(HasFatalFailure());
                }
                const size_t left = phase == 1 ? size_t(c.keep) : size_t(c.count);
                ASSERT_EQ(CheckTree(idx), left) << "phase " << phase;
            }
            // The file after the manager closes must match the model byte for byte, freed slots
            // and free list included.
            ASSERT_EQ(ReadAll(file), model.Bytes()) << "phase " << phase;
        }
    }
}

TEST_F(IndexMgrTest, AOneEntryRootStaysUntilAnEarlierChildGoes) {
    {
        IndexMgr idx(path, 4, true);
        InsertRange(idx, 1, 125);   // leaves 0 and 1 under root 2
        // Leaf 0 came first, the right half took slot 1 and the new root slot 2.
        ASSERT_EQ(idx.Root(), 2);
        for (int k = 125; k >= 63; --k) Delete(idx, k);
        EXPECT_EQ(idx.Root(), 2);
        // Only leaf 1 was emptied and freed; the root keeps a single entry, because the entry it
        // lost was its last.
        EXPECT_EQ(idx.FreeListHead(), 1);
        idx.ReadNode(2);
        EXPECT_EQ(idx.Node().Count(), 1);
        EXPECT_EQ(CheckTree(idx), 62u);
        // A split under the one-entry root gives it its second entry again.
        InsertRange(idx, 63, 125);
        EXPECT_EQ(idx.Root(), 2);
        idx.ReadNode(2);
        EXPECT_EQ(idx.Node().Count(), 2);
        EXPECT_EQ(idx.Node().Pointer(1), 1);
        // The first child goes while another entry remains: the root hands over, and its slot
        // is freed with the removed entry gone from its image.
        for (int k = 1; k <= 62; ++k) Delete(idx, k);
        // Leaf 0 emptied and was freed first, then the root lost its first entry and handed over
        // to leaf 1, so slot 2 is now the free-list head.
        EXPECT_EQ(idx.Root(), 1);
        EXPECT_EQ(idx.FreeListHead(), 2);
    }
    std::vector<uint8_t> b = ReadAll(path);
    // Slot 2 starts after the header and two 1024-byte slots.
    const size_t root = 1024 + 2 * 1024;
    EXPECT_EQ(Le16(b, root), FileMgr::kSlotDeleted);
    EXPECT_EQ(Le32(b, root + 2), 0) << "link to the leaf freed before";
    EXPECT_EQ(Le16(b, root + 10), 1) << "entry count as written";
    // The pointer of the first entry sits at slot offset 18.
    EXPECT_EQ(Le32(b, root + 18), 1) << "the remaining entry moved to the front";
}

// Random inserts and deletes against a std::set, with the tree's shape checked throughout.
TEST_F(IndexMgrTest, RandomInsertDeleteKeepsTreeShape) {
    // Key bytes 0 to 3 hold a value, 4 to 7 stay zero and 8 to 11 hold the record number, so keys
    // are distinct even where values repeat.
    IndexMgr idx(path, 12, false);   // 8-byte value + record number
    std::mt19937 rng(7);
    std::set<std::vector<uint8_t>> model;
    auto keyOf = [](int value, int32_t rec) {
        std::vector<uint8_t> k(12, 0);
        IsamMgr::SortKeyNumber(k.data(), value);
        IsamMgr::SortKeyNumber(k.data() + 8, rec);
        return k;
    };
    int32_t nextRec = 0;
    for (int step = 0; step < 6000; ++step) {
        // Inserts about two steps in three while under 2500 keys; otherwise deletes a random key.
        if (model.size() < 2500 && rng() % 3 != 0) {
            auto k = keyOf(int(rng() % 400), nextRec);
            ASSERT_EQ(idx.InsertKey(nextRec++, k.data()), 0);
            model.insert(k);
        } else if (!model.empty()) {
            auto it = model.begin();
            std::advance(it, rng() % model.size());
            ASSERT_GE(idx.Search(it->data()), 0);
            ASSERT_EQ(idx.DeleteKey(), 0);
            auto following = std::next(it);
            // The next key in the set carries its record number in bytes 8 to 11; after deleting
            // the largest key Next must report the end.
            int32_t expect = following == model.end() ? -1 : KeyValue(following->data() + 8);
            ASSERT_EQ(idx.Next(1), expect) << "step " << step;
            model.erase(it);
        }
        if (step % 500 == 0) {
            ASSERT_EQ(CheckTree(idx), model.size()) << "step " << step;
        }
    }
    ASSERT_EQ(CheckTree(idx), model.size());
    std::vector<int32_t> expect;
    for (const auto& k : model) expect.push_back(KeyValue(k.data() + 8));
    EXPECT_EQ(Walk(idx), expect);
    std::vector<int32_t> backwards;
    // The forward walk ended past the last entry, so stepping back from there must give every
    // record in reverse.
    for (int32_t r; (r = idx.Prev(1)) >= 0;) backwards.push_back(r);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, expect);
}

}  // namespace

namespace {

// A walk over a leaf whose first two entries were swapped stops with the damage reported,
// whether the walk starts in that leaf or crosses into it, forwards or backwards.
TEST(IndexMgrDamage, AWalkReportsALeafOutOfKeyOrder) {
    enum Damaged { kFirst, kMiddle, kLast };
    struct {
        Damaged leaf;
        bool forward;
    } cases[] = {{kFirst, true}, {kMiddle, true}, {kLast, true}, {kLast, false}, {kMiddle, false}, {kFirst, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "leaf " << c.leaf << (c.forward ? " forwards" : " backwards"));
        TempDir dir;
        const std::string path = dir.File("t.dtx");
        CatchFatal fatal;
        std::vector<int32_t> leaves;
        {
            IndexMgr idx(path, 4, true);
            for (int k = 1; k <= 300; ++k) ASSERT_EQ(idx.InsertKey(1000 + k, Key4(k).b), 0);
            // ReadNode in the body loads the node whose next link the loop header then follows.
            for (int32_t slot = idx.FirstLeaf(); slot != -1; slot = idx.Node().NextNode()) {
                leaves.push_back(slot);
                idx.ReadNode(slot);
            }
        }
        // 300 ascending keys split leaves often enough to leave a first, a middle and a last leaf.
        ASSERT_GE(leaves.size(), 3u);
        const int32_t slot = c.leaf == kFirst ? leaves.front() : c.leaf == kLast ? leaves.back() : leaves[1];
        std::vector<uint8_t> bytes = ReadAll(path);
        // With 4-byte keys each entry is 8 bytes, so swapping two 8-byte ranges exchanges the
        // leaf's first two entries.
        const size_t entries = 1024 + size_t(slot) * 1024 + 2 + IndexNode::kEntriesOffset;
        std::swap_ranges(bytes.begin() + long(entries), bytes.begin() + long(entries) + 8,
                         bytes.begin() + long(entries) + 8);
        WriteAll(path, bytes);

        IndexMgr idx(path, 4, true);
        int steps = 0;
        try {
            if (c.forward) {
                idx.Rewind();
                while (idx.Next(1) >= 0) ++steps;
            } else {
                // The backward walk starts from the highest key, in the last leaf.
                ASSERT_EQ(idx.Search(Key4(300).b), 1300);
                while (idx.Prev(1) >= 0) ++steps;
            }
            ADD_FAILURE() << "the walk ended after " << steps << " steps";
        } catch (const Fatal&) {
            EXPECT_EQ(fatal.error, "Error: File Damaged (key order): " + path);
        }
        // Clears the fatal state before the next case opens another index.
        IsamClearFatal();
    }
}

// A search that meets a node which cannot be one stops with the damage named, whether the node
// is an inner one (searched where the cache holds it) or the leaf.
TEST(IndexMgrDamage, ASearchReportsADamagedNode) {
    enum Node { kRoot, kLeaf };
    struct {
        Node node;
        size_t at;   // in the node's slot
        uint16_t value;
        const char* what;
    } cases[] = {
        {kRoot, 0, FileMgr::kSlotDeleted, "link to a deleted node"},
        {kLeaf, 0, FileMgr::kSlotDeleted, "link to a deleted node"},
        {kRoot, 2 + 10, 5, "node type"},
        {kLeaf, 2 + 10, 5, "node type"},
        {kRoot, 2 + 8, 999, "node entry count"},
        {kLeaf, 2 + 8, 999, "node entry count"},
        // The root's first link (a 16-bit value: the low half) to a slot past the file's end.
        {kRoot, 2 + IndexNode::kEntriesOffset, 9999, "node link beyond the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("t.dtx");
        CatchFatal fatal;
        int32_t slot = -1;
        {
            IndexMgr idx(path, 4, true);
            for (int k = 1; k <= 300; ++k) ASSERT_EQ(idx.InsertKey(1000 + k, Key4(k).b), 0);
            ASSERT_EQ(idx.Search(Key4(1).b), 1001);
            // Depth 2 means a root over leaves, so the root is an inner node that the search
            // passes through.
            ASSERT_EQ(idx.Depth(), 2);
            slot = c.node == kRoot ? idx.Root() : idx.FirstLeaf();
        }
        std::vector<uint8_t> bytes = ReadAll(path);
        // Slot offsets follow the node layout: the status at 0, the count at 2 + 8, the node type
        // at 2 + 10.
        const size_t at = 1024 + size_t(slot) * 1024 + c.at;
        // Each damaged value is stored as two little-endian bytes.
        bytes[at] = uint8_t(c.value);
        bytes[at + 1] = uint8_t(c.value >> 8);
        WriteAll(path, bytes);

        IndexMgr idx(path, 4, true);
        try {
            static_cast<void>(idx.Search(Key4(1).b));
            ADD_FAILURE() << "the search went on";
        } catch (const Fatal&) {
            EXPECT_EQ(fatal.error, std::string("Error: File Damaged (") + c.what + "): " + path);
        }
        IsamClearFatal();
    }
}

}  // namespace
