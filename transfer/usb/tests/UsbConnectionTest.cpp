// The link threads over a scripted link: interrupt pieces joined into packets, dropped empty
// packets, the switch to bulk reads and back, the silence tick, zero-length writes after whole
// USB packets, a full ring waiting for the consumer, time-outs, the quiet end of a planned close
// and a close that first writes what was queued.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "transfer/usb/UsbConnection.h"
#include "transfer/usb/UsbPacket.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packet(uint8_t type, uint16_t id, Bytes data = {}) {
    Bytes p(kUsbHeaderSize + data.size());
    PutUsbHeader(p.data(), type, id, static_cast<uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), p.begin() + kUsbHeaderSize);
    return p;
}

// A link whose pipes hand out scripted reads; a missing read is a time-out.
class ScriptedLink : public UsbLink {
public:
    std::mutex mutex;
    std::deque<Bytes> interrupt, bulk;
    std::vector<size_t> writes;
    uint32_t packetSize = 64;
    bool writesTimeOut = false;
    // How long each write takes before it lands.
    int writeMs = 0;
    bool open = false;
    // While it says so, the bulk pipe has nothing yet.
    std::function<bool()> holdBulk;
    // Interrupt reads that found nothing (the reader's empty looks).
    size_t emptyLooks = 0;
    std::condition_variable looked;

    UsbOpen Open(std::string& path, std::string&) override {
        path = "scripted";
        open = true;
        return UsbOpen::Ok;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    uint32_t PacketSize() const override { return packetSize; }

    UsbIoResult Take(std::deque<Bytes>& pipe, uint8_t* buffer, size_t length, int ms) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!pipe.empty()) {
                Bytes b = std::move(pipe.front());
                pipe.pop_front();
                const size_t n = b.size() < length ? b.size() : length;
                std::copy(b.begin(), b.begin() + static_cast<long>(n), buffer);
                return {UsbIo::Ok, n, 0};
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return {UsbIo::Timeout, 0, 0};
    }
    UsbIoResult ReadInterrupt(uint8_t* b, size_t n, int ms) override {
        const UsbIoResult r = Take(interrupt, b, n, ms);
        if (r.status == UsbIo::Timeout) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++emptyLooks;
            }
            looked.notify_all();
        }
        return r;
    }
    // Waits until the reader has made `more` empty interrupt looks beyond `from`; false only
    // after a minute without them (a hang).
    bool AwaitEmptyLooks(size_t from, size_t more) {
        std::unique_lock<std::mutex> lock(mutex);
        return looked.wait_for(lock, std::chrono::seconds(60), [&] { return emptyLooks >= from + more; });
    }
    size_t EmptyLooks() {
        std::lock_guard<std::mutex> lock(mutex);
        return emptyLooks;
    }
    UsbIoResult ReadBulk(uint8_t* b, size_t n, int ms) override {
        if (holdBulk && holdBulk()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return {UsbIo::Timeout, 0, 0};
        }
        return Take(bulk, b, n, ms);
    }
    UsbIoResult WriteBulk(const uint8_t*, size_t n, int ms) override {
        if (writesTimeOut) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return {UsbIo::Timeout, 0, 0};
        }
        if (writeMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(writeMs));
        std::lock_guard<std::mutex> lock(mutex);
        writes.push_back(n);
        return {UsbIo::Ok, n, 0};
    }
    std::string ErrorText(int) const override { return "scripted"; }
};

struct Posted {
    unsigned message;
    uintptr_t wparam;
    intptr_t lparam;
};

class UsbLinkThreads : public ::testing::Test {
protected:
    ScriptedLink link;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Posted> posted;
    UsbConnection usb{link, [this](unsigned m, uintptr_t w, intptr_t l) {
                          std::lock_guard<std::mutex> lock(mutex);
                          posted.push_back({m, w, l});
                          cv.notify_all();
                      }};

    void SetUp() override {
        std::string path, detail;
        ASSERT_EQ(usb.Open(path, detail), UsbOpen::Ok);
        usb.running = true;
        usb.intraReadDelay = 300;
        usb.intraWriteDelay = 200;
    }
    void TearDown() override {
        usb.running = false;
        usb.Close();
    }

    // A wait for an event of the link threads: a minute passes only when they hang.
    static constexpr int kHangMs = 60000;

    // Waits until a message with this number and a matching predicate was posted.
    std::optional<Posted> WaitFor(unsigned message, int ms = kHangMs, std::function<bool(const Posted&)> test = {}) {
        std::unique_lock<std::mutex> lock(mutex);
        std::optional<Posted> found;
        cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const Posted& p : posted) {
                if (p.message == message && (!test || test(p))) {
                    found = p;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The first `want` packets the reader queues, taken as the user interface takes them: all
    // that is there at each message. Fewer only when no message came for a minute.
    std::vector<Bytes> Received(size_t want) {
        std::vector<Bytes> out;
        size_t seen = 0;
        for (;;) {
            while (out.size() < want) {
                UsbPacketBuffer p = usb.TakeReceived();
                if (!p) break;
                const size_t count = UsbU16(p.get() + 2);
                out.emplace_back(p.get(), p.get() + (count < kUsbHeaderSize ? kUsbHeaderSize : count));
            }
            if (out.size() >= want) return out;
            std::unique_lock<std::mutex> lock(mutex);
            if (!cv.wait_for(lock, std::chrono::milliseconds(kHangMs), [&] { return posted.size() > seen; })) return out;
            seen = posted.size();
        }
    }

    // Waits until the thread is no longer active; false only after a minute (a hang).
    static bool AwaitEnd(const std::function<bool()>& active) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
        while (active()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(UsbLinkThreads, InterruptPiecesJoinAndEmptyPacketsAreDropped) {
    Bytes big = Packet(kUsbTransport, 6, Bytes(126, 0x5A));  // 138 bytes: 64 + 64 + 10
    link.interrupt.push_back(Packet(0, 0));                    // type 0 id 0: dropped
    link.interrupt.push_back(Bytes(big.begin(), big.begin() + 64));
    link.interrupt.push_back(Bytes(big.begin() + 64, big.begin() + 128));
    link.interrupt.push_back(Bytes(big.begin() + 128, big.end()));
    Bytes whole = Packet(kUsbTransport, 17, Bytes(52, 1));    // exactly 64 bytes, then an empty piece
    link.interrupt.push_back(whole);
    link.interrupt.push_back(Bytes());
    ASSERT_TRUE(usb.ActivateRead());
    const std::vector<Bytes> got = Received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 138u);
    EXPECT_EQ(got[0][1], kUsbFromInterrupt);
    EXPECT_EQ(UsbPacketId(got[0].data()), 6);
    EXPECT_TRUE(std::equal(big.begin() + 4, big.end(), got[0].begin() + 4));
    EXPECT_EQ(got[1].size(), 64u);
    EXPECT_EQ(UsbPacketId(got[1].data()), 17);
    // Transport packets make the reader wait: no silence tick follows, however many times the
    // interrupt pipe is found empty.
    ASSERT_TRUE(link.AwaitEmptyLooks(link.EmptyLooks(), 3 * UsbConnection::kSilenceLooks));
    EXPECT_EQ(usb.TakeReceived(), nullptr);
}

TEST_F(UsbLinkThreads, BulkPhaseAndOneSilenceTickAfterApplicationData) {
    link.interrupt.push_back(Packet(kUsbTransport, kUsbDataAvailable));
    link.bulk.push_back(Packet(kUsbApplication, 255, {1, 2, 3, 4}));
    link.bulk.push_back(Bytes(kUsbHeaderSize + 3, 0));  // first 12 bytes zero: dropped
    link.bulk.push_back(Packet(kUsbApplication, 253, {'P', 0, 0}));
    link.bulk.push_back(Bytes());  // zero-length read: back to interrupt reads
    ASSERT_TRUE(usb.ActivateRead());
    const std::vector<Bytes> got = Received(5);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(UsbPacketId(got[0].data()), kUsbDataAvailable);
    EXPECT_EQ(got[0][1], kUsbFromInterrupt);
    EXPECT_EQ(UsbPacketId(got[1].data()), 255);
    EXPECT_EQ(got[1][1], kUsbFromBulk);
    EXPECT_EQ(UsbPacketId(got[2].data()), 253);
    // The zero-length read: an empty packet from the bulk pipe, then one tick from the
    // interrupt pipe.
    EXPECT_EQ(UsbPacketType(got[3].data()), 0);
    EXPECT_EQ(UsbPacketId(got[3].data()), 0);
    EXPECT_EQ(got[3][1], kUsbFromBulk);
    EXPECT_EQ(got[4][1], kUsbFromInterrupt);
    EXPECT_EQ(UsbPacketId(got[4].data()), 0);
    // The tick is a transport packet: the reader waits after it, with no second tick.
    ASSERT_TRUE(link.AwaitEmptyLooks(link.EmptyLooks(), 3 * UsbConnection::kSilenceLooks));
    EXPECT_EQ(usb.TakeReceived(), nullptr);
}

TEST_F(UsbLinkThreads, ZeroLengthWriteAfterWholeUsbPacketsCountsAsAPacket) {
    EXPECT_TRUE(usb.Queue([] {
        UsbPacketBuffer p(new uint8_t[kUsbPacketMax]);
        PutUsbHeader(p.get(), kUsbApplication, 36, 52);  // 64 bytes
        return p;
    }()));
    EXPECT_TRUE(usb.Queue([] {
        UsbPacketBuffer p(new uint8_t[kUsbPacketMax]);
        PutUsbHeader(p.get(), kUsbApplication, 36, 53);  // 65 bytes
        return p;
    }()));
    EXPECT_TRUE(usb.Queue([] {
        UsbPacketBuffer p(new uint8_t[kUsbHeaderSize]);
        PutUsbHeader(p.get(), kUsbTransport, 0, 0);  // the empty packet
        return p;
    }()));
    ASSERT_TRUE(usb.ActivateWrite());
    const auto sent = WaitFor(kMsgUsbSent);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->lparam, 0);
    EXPECT_EQ(sent->wparam, 4u);
    EXPECT_EQ(link.writes, (std::vector<size_t>{64, 0, 65, 0}));
    EXPECT_EQ(usb.WriteOut(), usb.WriteIn());
}

TEST_F(UsbLinkThreads, ASixteenthPacketWaitsForTheWriter) {
    for (int i = 0; i < 40; ++i) {
        UsbPacketBuffer p(new uint8_t[kUsbPacketMax]);
        PutUsbHeader(p.get(), kUsbApplication, static_cast<uint16_t>(i), 10);
        ASSERT_TRUE(usb.Queue(std::move(p)));
    }
    usb.ActivateWrite();
    ASSERT_TRUE(WaitFor(kMsgUsbSent));
    ASSERT_TRUE(AwaitEnd([&] { return usb.WriterActive(); }));
    std::lock_guard<std::mutex> lock(link.mutex);
    EXPECT_EQ(link.writes.size(), 40u);
}

// A consumer held off (the user interface descheduled under load) makes the reader wait at a
// full ring, reading nothing more from the unit, rather than give up; every packet arrives in
// order once the consumer takes them, and a stop still ends a waiting reader.
TEST_F(UsbLinkThreads, AFullRingWaitsForTheConsumer) {
    constexpr size_t kPackets = 3 * UsbConnection::kReadSlots;
    link.interrupt.push_back(Packet(kUsbTransport, kUsbDataAvailable));
    for (size_t i = 0; i < kPackets; ++i) {
        link.bulk.push_back(Packet(kUsbApplication, 35, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}));
    }
    link.bulk.push_back(Bytes());
    ASSERT_TRUE(usb.ActivateRead());
    // The data-available packet and 1022 bulk packets fill the ring; the reader holds one more.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(link.mutex);
            if (link.bulk.size() <= kPackets + 2 - UsbConnection::kReadSlots) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), limit);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * usb.intraReadDelay));  // past a bulk time-out
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        EXPECT_EQ(link.bulk.size(), kPackets + 2 - UsbConnection::kReadSlots);
    }
    EXPECT_TRUE(usb.ReaderActive());
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Posted& p : posted) EXPECT_EQ(p.lparam, 0) << UsbReadErrorText(static_cast<int>(p.lparam));
    }

    const std::vector<Bytes> got = Received(kPackets + 2);
    ASSERT_EQ(got.size(), kPackets + 2);
    for (size_t i = 0; i < kPackets; ++i) {
        const Bytes& p = got[i + 1];
        ASSERT_EQ(p.size(), kUsbHeaderSize + 2);
        ASSERT_EQ(p[kUsbHeaderSize] | p[kUsbHeaderSize + 1] << 8, static_cast<int>(i & 0xFFFF)) << "packet " << i;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Posted& p : posted) EXPECT_EQ(p.lparam, 0) << UsbReadErrorText(static_cast<int>(p.lparam));
    }

    // Held at a full ring again, the reader still ends on a stop.
    usb.portClosing = true;
    ASSERT_TRUE(AwaitEnd([&] { return usb.ReaderActive(); }));
    usb.portClosing = false;
    {
        std::lock_guard<std::mutex> lock(link.mutex);
        link.interrupt.push_back(Packet(kUsbTransport, kUsbDataAvailable));
        for (size_t i = 0; i < UsbConnection::kReadSlots + 10; ++i) link.bulk.push_back(Packet(kUsbApplication, 35, {1}));
    }
    ASSERT_TRUE(usb.ActivateRead());
    while ((usb.ReadIn() + 1) % UsbConnection::kReadSlots != usb.ReadOut()) {
        ASSERT_LT(std::chrono::steady_clock::now(), limit + std::chrono::milliseconds(kHangMs));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    usb.portClosing = true;
    EXPECT_TRUE(AwaitEnd([&] { return usb.ReaderActive(); }));
}

// The hand-over of a packet to the consumer, taken step by step: the consumer, woken only by
// the reader's messages as the user interface is, runs just before or just after the reader
// publishes each packet, in a fixed pattern over several laps of the ring. The ring never
// really fills, so the reader must never say it did: the test for a full ring reads the
// consumer's index before the publication (after it, the consumer may already have emptied the
// ring and stand on the next slot). And no packet may be left without a message: the reader
// decides whether to post from the consumer's index after the publication (before it, a
// consumer about to empty the ring goes back to wait without seeing the new packet).
TEST_F(UsbLinkThreads, EachHandOverStepLeavesNoFalseQueueFullAndNoPacketWithoutAMessage) {
    constexpr size_t kPackets = 3 * UsbConnection::kReadSlots + 100;
    constexpr size_t kExpected = kPackets + 2;  // with the data-available packet and the empty one
    link.interrupt.push_back(Packet(kUsbTransport, kUsbDataAvailable));
    for (size_t i = 0; i < kPackets; ++i) link.bulk.push_back(Packet(kUsbApplication, 35, {1}));
    link.bulk.push_back(Bytes());  // back to interrupt reads, where the link then stays silent
    size_t handled = 0, taken = 0, published = 0;
    intptr_t status = 0;
    // The consumer's turn: each message not yet handled empties the ring.
    auto consume = [&] {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (handled == posted.size()) return;
                if (status == 0) status = posted[handled].lparam;
                ++handled;
            }
            while (UsbPacketBuffer p = usb.TakeReceived()) ++taken;
        }
    };
    bool done = false;
    // Packet k: the consumer runs before its publication when k % 3 is 0 or 1 (twice in a row,
    // so that it empties the ring while the reader holds a packet not yet published), after it
    // when k % 3 is 2 (so that it takes the packet just published and stands on the next slot).
    usb.onPublish = [&](bool after) {
        if (after == (published % 3 == 2)) consume();
        if (!after) return;
        if (++published == kExpected) {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            cv.notify_all();
        }
    };
    ASSERT_TRUE(usb.ActivateRead());
    {
        // Until every packet is published, or the reader stops on an error.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(kHangMs), [&] {
            return done || std::any_of(posted.begin(), posted.end(), [](const Posted& p) { return p.lparam != 0; });
        }));
    }
    // The reader's last hand-over is complete once it has ended.
    usb.portClosing = true;
    ASSERT_TRUE(AwaitEnd([&] { return usb.ReaderActive(); }));
    usb.onPublish = nullptr;
    // What the messages posted so far bring in is everything the reader queued.
    consume();
    EXPECT_EQ(status, 0) << UsbReadErrorText(static_cast<int>(status));
    EXPECT_EQ(usb.TakeReceived(), nullptr) << "a packet left without a message";
    EXPECT_EQ(taken, published);
    EXPECT_GE(taken, kExpected);
}

// The same hand-over between real threads: a reader beside a consumer woken only by its
// messages, with the link holding back while half the ring is unread. The ring never really
// fills, so the reader must never say it did, and every packet must reach the consumer (a
// missed message leaves the consumer waiting and the reader timing out).
TEST_F(UsbLinkThreads, AConsumerKeepingUpGetsEveryPacketWithoutAFalseQueueFull) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr size_t kPackets = 10000;  // the step-by-step test above covers each interleaving
#else
    constexpr size_t kPackets = 50000;
#endif
    link.interrupt.push_back(Packet(kUsbTransport, kUsbDataAvailable));
    for (size_t i = 0; i < kPackets; ++i) link.bulk.push_back(Packet(kUsbApplication, 35, {1}));
    link.bulk.push_back(Bytes());  // back to interrupt reads, where the link then stays silent
    usb.intraReadDelay = kHangMs;  // the reader's wait for a held-back link, however busy the machine
    std::atomic<size_t> taken{0};
    link.holdBulk = [&] {
        std::lock_guard<std::mutex> lock(link.mutex);
        return kPackets + 2 - link.bulk.size() > taken + UsbConnection::kReadSlots / 2;
    };
    size_t seen = 0;
    intptr_t status = 0;
    bool starved = false;
    std::thread consumer([&] {
        while (taken < kPackets + 2 && status == 0) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Only a lost message (or a hang) leaves the consumer a minute without one.
                if (!cv.wait_for(lock, std::chrono::milliseconds(kHangMs), [&] { return posted.size() > seen; })) {
                    starved = true;
                    return;
                }
                for (; seen < posted.size() && status == 0; ++seen) status = posted[seen].lparam;
            }
            while (UsbPacketBuffer p = usb.TakeReceived()) ++taken;
        }
    });
    ASSERT_TRUE(usb.ActivateRead());
    consumer.join();
    EXPECT_FALSE(starved);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(taken, kPackets + 2);  // the data-available packet, every bulk packet and the empty one
}

TEST_F(UsbLinkThreads, TimeOutsAreReported) {
    link.interrupt.push_back(Packet(kUsbTransport, kUsbDataAvailable));  // the bulk read then finds nothing
    ASSERT_TRUE(usb.ActivateRead());
    const auto read = WaitFor(kMsgUsbReceived, kHangMs, [](const Posted& p) { return p.lparam != 0; });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->lparam, kUsbReadTimeout);
    EXPECT_STREQ(UsbReadErrorText(kUsbReadTimeout), "Read operation timeout");

    link.writesTimeOut = true;
    UsbPacketBuffer p(new uint8_t[kUsbHeaderSize]);
    PutUsbHeader(p.get(), kUsbTransport, kUsbStartSession, 0);
    EXPECT_TRUE(usb.Queue(std::move(p)));
    usb.ActivateWrite();
    const auto written = WaitFor(kMsgUsbSent);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->lparam, kUsbWriteTimeout);
    EXPECT_EQ(written->wparam, 0u);
}

TEST_F(UsbLinkThreads, APlannedCloseEndsTheReaderWithoutAMessage) {
    ASSERT_TRUE(usb.ActivateRead());
    EXPECT_FALSE(usb.ActivateRead());  // already active
    usb.portClosing = true;
    ASSERT_TRUE(AwaitEnd([&] { return usb.ReaderActive(); }));
    usb.portClosing = false;
    // The next start joins the reader that ended, after anything it would have posted.
    EXPECT_TRUE(usb.ActivateRead());
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(posted.empty());
}

// A close right behind a command (the loader's erase, the loader's last packets) writes what was
// queued before the link goes; a stop does not wait for a unit that takes nothing.
TEST_F(UsbLinkThreads, ACloseWritesWhatWasQueuedAndAStopEndsAWriteAtOnce) {
    link.writeMs = 50;
    for (uint16_t id : {1, 2, 3}) {
        UsbPacketBuffer p(new uint8_t[kUsbHeaderSize]);
        PutUsbHeader(p.get(), kUsbTransport, id, 0);
        ASSERT_TRUE(usb.Queue(std::move(p)));
    }
    ASSERT_TRUE(usb.ActivateWrite());
    usb.Close();
    EXPECT_EQ(link.writes.size(), 3u);

    std::string path, detail;
    ASSERT_EQ(usb.Open(path, detail), UsbOpen::Ok);
    link.writesTimeOut = true;
    usb.intraWriteDelay = 60000;
    UsbPacketBuffer p(new uint8_t[kUsbHeaderSize]);
    PutUsbHeader(p.get(), kUsbTransport, 4, 0);
    ASSERT_TRUE(usb.Queue(std::move(p)));
    ASSERT_TRUE(usb.ActivateWrite());
    const auto begun = std::chrono::steady_clock::now();
    usb.running = false;
    usb.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_EQ(link.writes.size(), 3u);
}

}  // namespace
