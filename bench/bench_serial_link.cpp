// Wistrel's packet link at a serial port's real rate: a client wistrel sends an image, and then
// 1,000 user waypoints, to a wistrel in Host mode (the emulated unit) through two
// pseudo-terminal pairs joined by a relay that paces each direction at the rate its sender's
// port is set to, 10 bits a byte (8N1), as a null-modem cable would. Each transfer's data phase
// is timed as the relay saw its bytes: from the start of the first image block or record count
// to the end of the ACK of the end packet.
//
// Its floor, in the same relay and round by round: the frames and ACKs of that data phase as the
// relay carried them, sent by two threads on the pseudo-terminals at the same rate, each packet
// as soon as its side has read what the program had read when it wrote it (the program's own
// overlap kept, its time to answer taken away). The line's busy share is the time the relay
// spent sending bytes, either way, over the data phase.
//
// Usage: bench_serial_link [--full] [--baud RATE] [path of wistrel]
//   by default 115200 baud, a 32 KiB image and 3 rounds (about two minutes); --full sends a
//   1 MiB image over 5 rounds (about 25 minutes); BENCH_ROUNDS sets the rounds (5 at least).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// The kernel's termios2 (the rate as a number); <termios.h> is left out, its struct clashes.
#include <asm/termbits.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Rounds.h"
#include "common/SixBitCode.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

double Now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void SleepUntil(double when) {
    timespec t{};
    t.tv_sec = static_cast<time_t>(when);
    t.tv_nsec = static_cast<long>((when - static_cast<double>(t.tv_sec)) * 1e9);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_serial_link: %s\n", what.c_str());
    std::exit(1);
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t got = ::read(fd, data, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The rate the port behind `fd` is set to (a master reads its slave's settings).
long PortRate(int fd) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0 || t.c_ospeed == 0) return 9600;
    return static_cast<long>(t.c_ospeed);
}

// Raw 8N1 at `rate`, as a program sets its port.
void SetPort(int fd, long rate) {
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) Fail("TCGETS2 failed");
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CBAUD);
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_ispeed = t.c_ospeed = static_cast<speed_t>(rate);
    if (::ioctl(fd, TCSETS2, &t) != 0) Fail("TCSETS2 failed");
}

// What the relay carried one way: bytes with the times the line sent them.
struct Sent {
    double start, end;
    size_t offset, length;
    long rate;
};
struct Direction {
    std::vector<uint8_t> bytes;
    std::vector<double> arrived;  // when each byte came from its program
    std::vector<Sent> sent;
};

// Two pseudo-terminal pairs whose masters a thread a direction joins, pacing each byte at the
// sending port's rate: a byte starts when it has come and the line is free, and goes on at the
// end of its 10 bits. The slaves stay open here, so that a program closing its end never leaves
// a master without a slave.
class PacedRelay {
public:
    PacedRelay() {
        for (int i = 0; i < 2; ++i) {
            master_[i] = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master_[i] < 0 || ::grantpt(master_[i]) != 0 || ::unlockpt(master_[i]) != 0) Fail("no pseudo-terminal");
            name_[i] = ::ptsname(master_[i]);
            slave_[i] = ::open(name_[i].c_str(), O_RDWR | O_NOCTTY);
            if (slave_[i] < 0) Fail("cannot open " + name_[i]);
            SetPort(slave_[i], 9600);
        }
        if (::pipe(stop_) != 0) Fail("pipe failed");
        for (int i = 0; i < 2; ++i) threads_[i] = std::thread([this, i] { Pace(i); });
    }
    ~PacedRelay() {
        if (::write(stop_[1], "x", 1) != 1) std::abort();
        for (auto& t : threads_) t.join();
        for (int fd : {master_[0], master_[1], slave_[0], slave_[1], stop_[0], stop_[1]}) ::close(fd);
    }

    const std::string& Name(int side) const { return name_[side]; }
    int Slave(int side) const { return slave_[side]; }

    // Waits until nothing has gone either way for a while, then drops what lies unread at
    // both ends (what a program said as it ended, which the next must not take).
    void Settle() {
        for (;;) {
            ::usleep(50000);
            if (Now() - lastActive_.load() > 0.2) break;
        }
        for (int side = 0; side < 2; ++side) {
            if (::ioctl(slave_[side], TCFLSH, TCIOFLUSH) != 0) Fail("TCFLSH failed");
        }
    }

    // What went from `side` to the other since the last Clear.
    Direction From(int side) {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_[side];
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        log_[0] = log_[1] = {};
    }

private:
    struct Arrived {
        double at;
        uint8_t byte;
    };

    // Carries what side's program writes to the other side, paced.
    void Pace(int side) {
        const int from = master_[side], to = master_[1 - side];
        std::deque<Arrived> queue;
        double lineFree = 0;
        uint8_t buffer[4096];
        for (;;) {
            // The next piece to send: about a millisecond of bytes that have come, or fewer.
            const long rate = queue.empty() ? 0 : PortRate(from);
            size_t count = 0;
            double start = 0, end = 0;
            if (!queue.empty()) {
                const size_t piece = static_cast<size_t>(std::max(1L, rate / 10 / 1000));
                start = std::max(queue.front().at, lineFree);
                while (count < queue.size() && count < piece && queue[count].at <= start) ++count;
                end = start + static_cast<double>(count) * 10.0 / static_cast<double>(rate);
            }
            // New bytes are taken while waiting for the piece's end, the last millisecond slept.
            int timeout = -1;
            if (!queue.empty()) {
                const double wait = end - Now();
                timeout = wait > 0.002 ? static_cast<int>((wait - 0.001) * 1000) : 0;
            }
            if (timeout != 0) {
                pollfd p[2] = {{from, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (::poll(p, 2, timeout) > 0) {
                    if (p[1].revents) return;
                    if (p[0].revents & POLLIN) {
                        const ssize_t n = ::read(from, buffer, sizeof buffer);
                        const double at = Now();
                        lastActive_ = at;
                        for (ssize_t i = 0; i < n; ++i) queue.push_back({at, buffer[i]});
                    }
                    continue;
                }
                if (queue.empty()) continue;
            }
            SleepUntil(end);
            uint8_t out[4096];
            double arrived[4096];
            for (size_t i = 0; i < count; ++i) {
                out[i] = queue[i].byte;
                arrived[i] = queue[i].at;
            }
            queue.erase(queue.begin(), queue.begin() + static_cast<long>(count));
            lineFree = end;
            if (!WriteAll(to, out, count)) return;
            lastActive_ = Now();
            std::lock_guard<std::mutex> lock(mutex_);
            Direction& d = log_[side];
            d.sent.push_back({start, end, d.bytes.size(), count, rate});
            d.bytes.insert(d.bytes.end(), out, out + count);
            d.arrived.insert(d.arrived.end(), arrived, arrived + count);
        }
    }

    int master_[2] = {-1, -1}, slave_[2] = {-1, -1}, stop_[2] = {-1, -1};
    std::string name_[2];
    std::thread threads_[2];
    std::mutex mutex_;
    Direction log_[2];
    std::atomic<double> lastActive_{0};
};

// A packet of the link as it went on the line: DLE, id, size, data, checksum, DLE ETX (a DLE
// inside doubled), with the times its program wrote it, its first byte started and its last
// ended.
struct Packet {
    int side;
    int id;
    double written, start, end;
    std::vector<uint8_t> raw;
};

constexpr uint8_t kDle = 0x10, kEtx = 0x03;

std::vector<Packet> Packets(int side, const Direction& d) {
    std::vector<Packet> out;
    std::vector<double> startOf(d.bytes.size()), endOf(d.bytes.size());
    for (const Sent& s : d.sent) {
        for (size_t i = 0; i < s.length; ++i) {
            startOf[s.offset + i] = s.start + (s.end - s.start) * static_cast<double>(i) / static_cast<double>(s.length);
            endOf[s.offset + i] = s.start + (s.end - s.start) * static_cast<double>(i + 1) / static_cast<double>(s.length);
        }
    }
    size_t i = 0;
    while (i < d.bytes.size()) {
        if (d.bytes[i] != kDle || i + 1 >= d.bytes.size() || d.bytes[i + 1] == kEtx) {
            ++i;
            continue;
        }
        size_t j = i + 2;
        bool ended = false;
        while (j + 1 < d.bytes.size()) {
            if (d.bytes[j] == kDle && d.bytes[j + 1] == kDle) {
                j += 2;
            } else if (d.bytes[j] == kDle && d.bytes[j + 1] == kEtx) {
                ended = true;
                break;
            } else {
                ++j;
            }
        }
        if (!ended) break;
        out.push_back({side, d.bytes[i + 1], d.arrived[i], startOf[i], endOf[j + 1],
                       std::vector<uint8_t>(d.bytes.begin() + static_cast<long>(i), d.bytes.begin() + static_cast<long>(j + 2))});
        i = j + 2;
    }
    return out;
}

constexpr int kClient = 1, kHost = 0;
constexpr int kAck = 6;

// What one side sent in a data phase: each packet with the count of the other side's bytes it
// had received when its program wrote it.
struct Sends {
    std::vector<std::pair<size_t, std::vector<uint8_t>>> packets;
    size_t bytes = 0;
};

// A data phase: what each side sent, and its figures.
struct Phase {
    Sends sends[2];
    size_t packets = 0;
    double seconds = 0;  // from the first byte of its first packet to the last of its last
    double busy = 0;     // the seconds the line sent bytes, either way
    long rate = 0;
};

// The data phase of what the relay carried: from the client's first packet of `firstIds` after
// its last of id `after` (when it sent one) to the host's ACK of its next packet of `endIds`.
Phase DataPhase(PacedRelay& relay, int after, const std::vector<int>& firstIds, const std::vector<int>& endIds) {
    const Direction client = relay.From(kClient), host = relay.From(kHost);
    std::vector<Packet> all = Packets(kClient, client);
    const std::vector<Packet> acks = Packets(kHost, host);
    all.insert(all.end(), acks.begin(), acks.end());
    std::sort(all.begin(), all.end(), [](const Packet& a, const Packet& b) { return a.end < b.end; });
    const auto in = [](int id, const std::vector<int>& ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    size_t from = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].side == kClient && all[i].id == after) from = i;
    }
    size_t first = all.size(), last = all.size();
    for (size_t i = from; i < all.size(); ++i) {
        if (first == all.size()) {
            if (all[i].side == kClient && in(all[i].id, firstIds)) first = i;
            continue;
        }
        if (all[i].side == kClient && in(all[i].id, endIds)) {
            for (size_t k = i + 1; k < all.size(); ++k) {
                if (all[k].side == kHost && all[k].id == kAck) {
                    last = k;
                    break;
                }
            }
            break;
        }
    }
    if (first == all.size() || last == all.size()) Fail("no data phase in what the link carried");
    Phase phase;
    const double start = all[first].start, to = all[last].end;
    for (size_t i = first; i <= last; ++i) {
        const int side = all[i].side;
        size_t received = 0;
        for (size_t k = first; k <= last; ++k) {
            if (all[k].side != side && all[k].end <= all[i].written) received += all[k].raw.size();
        }
        phase.sends[side].packets.push_back({received, all[i].raw});
        phase.sends[side].bytes += all[i].raw.size();
        ++phase.packets;
    }
    phase.seconds = to - start;
    for (const Direction* d : {&client, &host}) {
        for (const Sent& s : d->sent) {
            if (s.start < start || s.end > to) continue;
            phase.busy += s.end - s.start;
            if (phase.rate == 0 && d == &client) phase.rate = s.rate;
        }
    }
    return phase;
}

// The floor of a data phase: its packets sent through the relay at the phase's rate, each one
// as soon as its side has read what its program had read when it wrote it; both sides read
// all. Returns the seconds and the line's busy seconds.
double Floor(PacedRelay& relay, const Phase& phase, double* busy) {
    for (int side : {kClient, kHost}) SetPort(relay.Slave(side), phase.rate);
    relay.Clear();
    std::atomic<bool> failed{false};
    const auto run = [&](int side) {
        const int fd = relay.Slave(side);
        const size_t expected = phase.sends[1 - side].bytes;
        std::vector<uint8_t> in(expected);
        size_t got = 0;
        for (const auto& [received, bytes] : phase.sends[side].packets) {
            if (received > got && !ReadAll(fd, in.data() + got, received - got)) failed = true;
            got = std::max(got, received);
            if (failed || !WriteAll(fd, bytes.data(), bytes.size())) {
                failed = true;
                return;
            }
        }
        if (expected > got && !ReadAll(fd, in.data() + got, expected - got)) failed = true;
    };
    // The time runs from the client's first write to the last read of either side.
    std::thread host(run, kHost);
    const double start = Now();
    run(kClient);
    host.join();
    const double end = Now();
    if (failed) Fail("the floor's link failed");
    // The relay logs a piece just after it has passed it on.
    ::usleep(5000);
    *busy = 0;
    for (int side : {kClient, kHost}) {
        for (const Sent& s : relay.From(side).sent) *busy += s.end - s.start;
    }
    return end - start;
}

constexpr size_t kBlock = 128;

// An image of the 296's format: its part number, and the count of its blocks that hold data.
std::string Image(size_t size) {
    std::string image(size, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>((i * 7 + i / 1000 + 1) % 251);
    std::memset(image.data(), 0xFF, 64);
    PackSixBitText(reinterpret_cast<uint8_t*>(&image[33]), 9, "006-D0456-00");
    const uint16_t blocks = static_cast<uint16_t>(size / kBlock);
    std::memcpy(&image[57], &blocks, 2);
    return image;
}

// A loader container for the 296: its header with the product id, a loader record (type 12) of
// `size` bytes, the end record and an image header.
std::string LoaderContainer(size_t size) {
    std::string head(86, '\0');
    std::memcpy(&head[0], "pWa.d", 6);
    head[6] = 2;
    std::memcpy(&head[24], "AB\0CD\0", 6);
    const uint16_t product = 260;
    std::memcpy(&head[35], &product, 2);
    std::memcpy(&head[60], "KpGrd", 6);
    head[66] = 1;
    head[84] = 'X';
    const auto record = [](uint16_t kind, uint32_t length) {
        std::string r(15, '\0');
        std::memcpy(&r[5], &kind, 2);
        std::memcpy(&r[11], &length, 4);
        return r;
    };
    std::string loader(size, '\0');
    for (size_t i = 0; i < size; ++i) loader[i] = static_cast<char>(i * 3);
    std::string tail(256, '\xff');
    PackSixBitText(reinterpret_cast<uint8_t*>(&tail[33]), 9, "006-D0456-00");
    return head + record(12, static_cast<uint32_t>(size)) + loader + record(0, 0) + tail;
}

void PutRecord(std::string& out, int id, const std::string& data) {
    out += static_cast<char>(id);
    out += static_cast<char>(data.size());
    out += data;
}

template <class T>
std::string Bytes(T value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A GAR file of the 296 with `count` user waypoints in its layout (D109).
std::string Waypoints(int count) {
    std::string out;
    PutRecord(out, 255, Bytes<int16_t>(260) + Bytes<int16_t>(490));
    PutRecord(out, 27, Bytes<int16_t>(static_cast<int16_t>(count)));
    for (int i = 0; i < count; ++i) {
        std::string d(52, '\0');
        d[2] = 1;     // display
        d[3] = 0x70;  // the layout of the record
        d[4] = 18;    // symbol
        const int32_t lat = static_cast<int32_t>((40.0 + i * 0.01) * (2147483648.0 / 180.0));
        const int32_t lon = static_cast<int32_t>((-100.0 - i * 0.01) * (2147483648.0 / 180.0));
        const float altitude = 1.0e25f;
        std::memcpy(&d[24], &lat, 4);
        std::memcpy(&d[28], &lon, 4);
        std::memcpy(&d[32], &altitude, 4);
        char ident[16];
        std::snprintf(ident, sizeof ident, "WP%04d", i);
        d += ident;
        d += '\0';
        d += "BENCH POINT " + std::to_string(i);
        d += '\0';
        d += std::string(2, '\0');
        PutRecord(out, 35, d);
    }
    PutRecord(out, 12, Bytes<uint16_t>(7));
    return out;
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out.flush()) Fail("cannot write " + path.string());
}

std::string Answer(const std::string& mode, const std::string& port, const std::string& database,
                   const std::string& file, long baud) {
    std::string text = "match Setup Communications\nset Mode = " + mode + "\nset Port = " + port + "\n";
    if (!database.empty()) text += "set Database = " + database + "\n";
    if (!file.empty()) text += "set Filename = " + file + "\n";
    return text + "set Max Baud = " + std::to_string(baud) + "\npress OK\nmatch Confirm Transfer Details\npress GO\n";
}

pid_t Start(const std::string& program, const std::vector<std::string>& words, const fs::path& folder,
            const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all{program};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> args;
    for (auto& w : all) args.push_back(w.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ) != 0) Fail("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string Text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool Holds(pid_t pid, const std::string& path) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        if (fs::read_symlink(e.path(), ec) == path) return true;
    }
    return false;
}

// Wistrel in Host mode as `model` on COM1, once it holds its port open.
pid_t StartHost(const std::string& wistrel, const std::string& model, const fs::path& folder, long baud,
                const std::string& port) {
    fs::create_directories(folder);
    WriteFile(folder / "host.txt", Answer("Host", "COM 1", "", "", baud));
    const pid_t pid = Start(wistrel, {"--headless", model, "--answers", "host.txt"}, folder, folder / "host.out");
    const double deadline = Now() + 30;
    while (!Holds(pid, port)) {
        if (Now() > deadline || ::waitpid(pid, nullptr, WNOHANG) == pid) Fail("the host did not open its port");
        ::usleep(20000);
    }
    return pid;
}

// Ends the host once it has ended `jobs` transfers.
void StopHost(pid_t pid, const fs::path& folder, size_t jobs) {
    const double deadline = Now() + 60;
    while (Count(Text(folder / "host.out"), "Host Transfer Complete") < jobs) {
        if (Now() > deadline) Fail("the host did not end its transfers:\n" + Text(folder / "host.out"));
        ::usleep(20000);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// One transfer of the client on COM2; fails unless it completed.
void RunClient(const std::string& wistrel, const fs::path& folder, const std::string& answers) {
    WriteFile(folder / "client.txt", answers);
    const pid_t pid = Start(wistrel, {"--headless", "--answers", "client.txt"}, folder, folder / "client.out");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::string out = Text(folder / "client.out");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find("Transfer Complete") == std::string::npos) {
        Fail("the client's transfer did not complete:\n" + out);
    }
}

struct Figures {
    bench::Paired times;
    std::vector<double> busy, floorBusy;
    size_t packets = 0;
    long rate = 0;
};

void Print(const char* what, const Figures& f) {
    std::vector<double> busyShare, floorShare;
    for (size_t i = 0; i < f.busy.size(); ++i) {
        busyShare.push_back(100 * f.busy[i] / f.times.work[i]);
        floorShare.push_back(100 * f.floorBusy[i] / f.times.floor[i]);
    }
    std::printf("%-26s %6zu %8ld  %-22s %-22s %-20s %-14s %s\n", what, f.packets, f.rate,
                bench::Text(f.times.Work(), 3).c_str(), bench::Text(f.times.Floor(), 3).c_str(),
                bench::Text(f.times.Ratio()).c_str(), bench::Text(bench::RangeOf(busyShare), 0).c_str(),
                bench::Text(bench::RangeOf(floorShare), 0).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    bool full = false;
    long baud = 115200;
    std::string wistrel = std::string(SUITE_BIN_DIR) + "/wistrel";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--full") {
            full = true;
        } else if (a == "--baud" && i + 1 < argc) {
            baud = std::atol(argv[++i]);
        } else {
            wistrel = fs::absolute(a).string();
        }
    }
    const size_t imageSize = full ? 1024 * 1024 : 32 * 1024;
    const int rounds = bench::RoundsOr(full ? 5 : 3);
    const int waypoints = 1000;

    const fs::path dir = fs::temp_directory_path() / ("bench-serial-" + std::to_string(::getpid()));
    fs::create_directories(dir / ".config" / "Local AppWizard-Generated Applications");
    ::setenv("HOME", dir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / ".config").c_str(), 1);
    ::signal(SIGPIPE, SIG_IGN);

    PacedRelay relay;
    const std::string hostPort = fs::canonical(relay.Name(kHost)).string();
    WriteFile(dir / ".config" / "Local AppWizard-Generated Applications" / "Wistrel.ini",
              "[Ports]\nCOM1=" + relay.Name(kHost) + "\nCOM2=" + relay.Name(kClient) + "\n");
    WriteFile(dir / "db.img", Image(imageSize));
    WriteFile(dir / "ldr.awp", LoaderContainer(1000));
    WriteFile(dir / "user.gar", Waypoints(waypoints));

    // A 296 takes both: the image after its loader (the data phase is the image's blocks, after
    // the last start of a region), the waypoints in its own layout.
    struct Transfer {
        const char* what;
        const char* database;
        const char* file;
        const char* question;
        size_t hostJobs;
        int after;
        std::vector<int> firstIds, endIds;
        Figures figures;
    };
    Transfer transfers[] = {
        {"image send", "Aviation", "db.img", "match Is it OK to upload the Loader\npress Yes\n", 2, 75, {36}, {45}, {}},
        {"1,000 waypoints sent", "User", "user.gar", "", 1, -1, {27}, {12}, {}},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Transfer& t : transfers) {
            const fs::path unit = dir / "unit";
            const pid_t host = StartHost(wistrel, "-296", unit, baud, hostPort);
            relay.Settle();
            relay.Clear();
            RunClient(wistrel, dir, Answer("Write", "COM 2", t.database, t.file, baud) + t.question);
            StopHost(host, unit, t.hostJobs);
            const Phase phase = DataPhase(relay, t.after, t.firstIds, t.endIds);
            relay.Settle();
            double floorBusy = 0;
            const double floor = Floor(relay, phase, &floorBusy);
            t.figures.times.work.push_back(phase.seconds);
            t.figures.times.floor.push_back(floor);
            t.figures.busy.push_back(phase.busy);
            t.figures.floorBusy.push_back(floorBusy);
            t.figures.packets = phase.packets;
            t.figures.rate = phase.rate;
            fs::remove_all(unit);
        }
    }
    fs::remove_all(dir);

    std::printf("wistrel to its Host mode through a relay paced at the ports' rate (10 bits a byte), %d rounds, "
                "an image of %zu KiB and %d waypoints\n",
                rounds, imageSize / 1024, waypoints);
    std::printf("%-26s %6s %8s  %-22s %-22s %-20s %-14s %s\n", "data phase", "frames", "baud", "seconds",
                "floor seconds", "x floor", "line busy %", "floor busy %");
    for (const Transfer& t : transfers) Print(t.what, t.figures);
    return 0;
}
