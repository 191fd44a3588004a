// Whole processes timed as a user runs them: a program started in a folder (start-up included)
// and its input/output floor, a program of its own started the same way that reads what the
// program read of each file once and writes the bytes it wrote once, with a sync.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Rounds.h"

namespace bench {

// Rounds of a whole-process comparison: a run takes milliseconds, and a virtual machine's noise
// needs more than the five rounds of the longer benchmarks (the median ratio of eleven rounds
// moved by 0.4 from one run of the same build to the next). BENCH_ROUNDS sets another number.
inline int ProcessRounds() { return RoundsOr(31); }

struct ProcessRun {
    int status = -1;   // the exit status, -1 when the process did not end normally
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the process
    long peakKb = 0;
};

// The path of a program of this build, or of the build whose bin folder BENCH_BIN_DIR names (to
// compare two builds on the same work).
inline std::string ProgramPath(const std::string& name) {
    const char* dir = std::getenv("BENCH_BIN_DIR");
    return std::string(dir ? dir : SUITE_BIN_DIR) + "/" + name;
}

// In a child process: works in `folder`, with the program's settings there and its output to
// "output.txt" there.
inline void EnterRunFolder(const std::string& folder) {
    if (::chdir(folder.c_str()) != 0) _exit(126);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const int output = ::open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(output, 1);
    ::dup2(output, 2);
}

// Runs `child` in a process of its own (what it returns is the exit status), timed from the fork
// to the end of the process.
template <class Child>
ProcessRun InProcess(Child child) {
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) _exit(child());
    ProcessRun run;
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peakKb = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

// Runs `argv` (the program's path first) in `folder` with its settings there and its output to
// "output.txt"; `trace`: under strace, logging its reads to that file (a run to learn from,
// not to time).
inline ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& folder,
                             const std::string& trace = "") {
    std::vector<std::string> args;
    if (!trace.empty()) args = {"strace", "-f", "-qq", "-y", "-s", "0", "-e", "trace=read,pread64,preadv", "-o", trace};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    return InProcess([&] {
        EnterRunFolder(folder);
        ::execvp(raw[0], raw.data());
        return 127;
    });
}

// What a traced run read of one file: the file, as a path from the working folder, and the
// bytes read of it, each byte counted once.
struct FileRead {
    std::string path;
    long bytes = 0;
};

// The files under `under` (a folder name inside the working folder) that a traced run read, in
// the order first read.
inline std::vector<FileRead> FilesRead(const std::string& trace, const std::string& under) {
    std::ifstream in(trace);
    std::vector<std::string> order;
    std::map<std::string, std::map<long, long>> ranges;   // per file: start -> end of pieces read
    std::map<std::string, long> sequential;               // bytes read without an offset
    std::map<std::string, std::string> unfinished;        // per thread: a call strace split
    for (std::string line; std::getline(in, line);) {
        // Threads' calls that overlap are logged in two pieces, "<unfinished ...>" and
        // "<... pread64 resumed>": joined by thread id, they read as one line.
        const std::string thread = line.substr(0, line.find(' '));
        if (const size_t cut = line.find(" <unfinished ...>"); cut != std::string::npos) {
            unfinished[thread] = line.substr(0, cut);
            continue;
        }
        if (const size_t resumed = line.find(" resumed>"); resumed != std::string::npos) {
            const auto it = unfinished.find(thread);
            if (it == unfinished.end()) continue;
            line = it->second + line.substr(resumed + 9);
            unfinished.erase(it);
        }
        const bool positioned = line.find("pread64(") != std::string::npos || line.find("preadv(") != std::string::npos;
        if (!positioned && line.find(" read(") == std::string::npos) continue;
        const size_t open = line.find('<'), close = line.find('>');
        const size_t equals = line.rfind(" = ");
        if (open == std::string::npos || close == std::string::npos || equals == std::string::npos) continue;
        std::string path = line.substr(open + 1, close - open - 1);
        const size_t at = path.find("/" + under + "/");
        const long n = std::atol(line.c_str() + equals + 3);
        if (at == std::string::npos || n <= 0) continue;
        path = path.substr(at + 1);
        if (!ranges.count(path) && !sequential.count(path)) order.push_back(path);
        if (positioned) {
            const size_t paren = line.rfind(')', equals);
            const size_t comma = line.rfind(',', paren);
            const long offset = std::atol(line.c_str() + comma + 1);
            long& end = ranges[path][offset];
            end = std::max(end, offset + n);
        } else {
            sequential[path] += n;
        }
    }
    std::vector<FileRead> files;
    for (const std::string& path : order) {
        FileRead f{path, sequential[path]};
        long covered = -1;
        for (const auto& [start, end] : ranges[path]) {
            const long from = std::max(start, covered);
            if (end > from) f.bytes += end - from;
            covered = std::max(covered, end);
        }
        files.push_back(f);
    }
    return files;
}

// The input/output floor of a run, as a process of its own in `folder`: as many bytes of each
// file as the run read of it, read once in large pieces from its start, then `outputBytes`
// written in large pieces to a new file that replaces the output for good.
inline ProcessRun IoFloor(const std::vector<FileRead>& files, long outputBytes, const std::string& folder,
                          long echoBytes = 0) {
    return InProcess([&] {
        if (::chdir(folder.c_str()) != 0) return 126;
        std::vector<char> buffer(1 << 16, 1);
        long read = 0;
        for (const FileRead& f : files) {
            const int fd = ::open(f.path.c_str(), O_RDONLY);
            if (fd < 0) return 1;
            for (long left = f.bytes; left > 0;) {
                const ssize_t n = ::read(fd, buffer.data(), size_t(std::min<long>(long(buffer.size()), left)));
                if (n <= 0) break;
                read += n;
                left -= n;
            }
            ::close(fd);
        }
        buffer[0] = char(read);
        // The echo to where the program's standard output goes (output.txt).
        if (echoBytes > 0) {
            const int echo = ::open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (long at = 0; at < echoBytes;) {
                const ssize_t n = ::write(echo, buffer.data(), size_t(std::min<long>(long(buffer.size()), echoBytes - at)));
                if (n <= 0) return 1;
                at += n;
            }
            ::close(echo);
        }
        // Replaced for good, as the program replaces its output: a new file synced, renamed over
        // the old one, the folder synced.
        const int fd = ::open("floor.out.new", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (long at = 0; at < outputBytes;) {
            const ssize_t n = ::write(fd, buffer.data(), size_t(std::min<long>(long(buffer.size()), outputBytes - at)));
            if (n <= 0) return 1;
            at += n;
        }
        if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename("floor.out.new", "floor.out") != 0) return 1;
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY);
        return dir < 0 || ::fsync(dir) != 0 || ::close(dir) != 0 ? 1 : 0;
    });
}

// The same floor as a program started as the program under test is (exec, start-up included):
// bench_io_floor of this build.
inline ProcessRun IoFloorProgram(const std::vector<FileRead>& files, long outputBytes, const std::string& folder,
                                 long echoBytes = 0) {
    std::vector<std::string> argv = {std::string(SUITE_BIN_DIR) + "/bench_io_floor"};
    if (echoBytes > 0) argv.insert(argv.end(), {"-e", std::to_string(echoBytes)});
    argv.insert(argv.end(), {"floor.out", std::to_string(outputBytes)});
    for (const FileRead& f : files) {
        argv.push_back(f.path);
        argv.push_back(std::to_string(f.bytes));
    }
    return RunProcess(argv, folder);
}

// A program's whole run against its input/output floor, in turns over the rounds: a first
// traced run learns what it reads of the files under `under` and the size of its `output`. The
// floor is a process started as the program is; the same floor in a forked child of this
// process (no exec, no start-up of a program) is timed beside it. With `echo`, the floor also
// writes to its standard output as many bytes as the program wrote to its own (output.txt), for
// a program whose echo of what it lists is part of its work.
struct ProcessAgainstFloor {
    Paired paired;
    Paired cpu;  // the same rounds' processor time (user and system), less moved by a loaded machine
    Paired forked;  // the work against the floor in a forked child
    long peakKb = 0, floorPeakKb = 0;
    std::vector<FileRead> files;
    long inputBytes = 0, outputBytes = 0;
    long echoBytes = 0;  // what the floor writes to its standard output
    bool ok = false;
};

inline ProcessAgainstFloor TimeAgainstIoFloor(const std::vector<std::string>& argv, const std::string& folder,
                                              const std::string& under, const std::string& output,
                                              bool echo = false) {
    ProcessAgainstFloor out;
    const std::string trace = folder + "/reads.txt";
    if (RunProcess(argv, folder, trace).status != 0) return out;
    out.files = FilesRead(trace, under);
    for (const FileRead& f : out.files) out.inputBytes += f.bytes;
    std::ifstream image(folder + "/" + output, std::ios::binary | std::ios::ate);
    out.outputBytes = long(image.tellg());
    if (echo) out.echoBytes = long(std::ifstream(folder + "/output.txt", std::ios::binary | std::ios::ate).tellg());
    bool ok = out.outputBytes > 0;
    out.paired = RunPaired(
        [&] {
            const ProcessRun r = RunProcess(argv, folder);
            ok = ok && r.status == 0;
            out.peakKb = std::max(out.peakKb, r.peakKb);
            out.cpu.work.push_back(r.cpuSeconds);
            out.forked.work.push_back(r.seconds);
            return r.seconds;
        },
        [&] {
            const ProcessRun r = IoFloorProgram(out.files, out.outputBytes, folder, out.echoBytes);
            ok = ok && r.status == 0;
            out.floorPeakKb = std::max(out.floorPeakKb, r.peakKb);
            out.cpu.floor.push_back(r.cpuSeconds);
            const ProcessRun f = IoFloor(out.files, out.outputBytes, folder, out.echoBytes);
            ok = ok && f.status == 0;
            out.forked.floor.push_back(f.seconds);
            return r.seconds;
        },
        ProcessRounds());
    out.ok = ok;
    return out;
}

// Prints the figures of TimeAgainstIoFloor under `title`.
inline void PrintAgainstFloor(const char* title, const ProcessAgainstFloor& r) {
    if (!r.ok) {
        std::printf("%s: the run failed\n", title);
        return;
    }
    std::printf("%s, whole process against its input/output floor (%ld bytes read of %zu files, %ld written,\n"
                "synced and put in place of the last output), %d rounds in turns: median [range]\n",
                title, r.inputBytes, r.files.size(), r.outputBytes, int(r.paired.work.size()));
    std::printf("  %-22s %s s   peak KB %ld\n", "process", Text(r.paired.Work(), 3).c_str(), r.peakKb);
    std::printf("  %-22s %s s   peak KB %ld\n", "floor", Text(r.paired.Floor(), 3).c_str(), r.floorPeakKb);
    std::printf("  %-22s %s\n", "process x floor", Text(r.paired.Ratio()).c_str());
    std::printf("  %-22s %s s against %s s: %s\n", "processor time", Text(r.cpu.Work(), 3).c_str(),
                Text(r.cpu.Floor(), 3).c_str(), Text(r.cpu.Ratio()).c_str());
    std::printf("  %-22s %s s: process x that %s\n", "floor, forked, no exec", Text(r.forked.Floor(), 3).c_str(),
                Text(r.forked.Ratio()).c_str());
}

// A closing table of several programs' TimeAgainstIoFloor figures, a line each: process and
// floor seconds and their ratio, median [range] over the rounds in turns.
struct FloorTableRow {
    std::string program;
    ProcessAgainstFloor figures;
};

inline void PrintFloorTable(const char* work, const std::vector<FloorTableRow>& rows) {
    if (rows.empty()) return;
    std::printf("%s, whole process against its input/output floor, rounds in turns: median [range]\n", work);
    std::printf("  %-10s %6s %-24s %-24s %s\n", "program", "rounds", "process s", "floor s", "process x floor");
    for (const FloorTableRow& row : rows) {
        const ProcessAgainstFloor& r = row.figures;
        if (!r.ok) {
            std::printf("  %-10s the run failed\n", row.program.c_str());
            continue;
        }
        std::printf("  %-10s %6d %-24s %-24s %s\n", row.program.c_str(), int(r.paired.work.size()),
                    Text(r.paired.Work(), 3).c_str(), Text(r.paired.Floor(), 3).c_str(), Text(r.paired.Ratio()).c_str());
    }
}

}  // namespace bench
