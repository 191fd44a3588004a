/* Preloaded into a program under test: the FAULT_NTH-th write (FAULT_OP=write), positioned read
 * (FAULT_OP=read), sync (FAULT_OP=sync: fsync, fdatasync), rename (FAULT_OP=rename, either name)
 * open (FAULT_OP=open: open, openat; with FAULT_CREATE=1 only the opens that may create) or removal
 * (FAULT_OP=unlink: unlink, unlinkat) of a
 * file or folder whose path contains FAULT_PATH fails once with FAULT_ERRNO (EIO, ENOSPC or
 * EACCES); "fault injected" goes to standard error when it does. With FAULT_TIMES=n the n calls
 * from the FAULT_NTH-th on fail (a file that keeps failing). With FAULT_KILL=1 the process is
 * killed (SIGKILL) at that call instead. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

/* Calls may come from several threads at once (the database folder's files are synced in parallel). */
static long counter;

/* Whether the call of kind `op` on `path` (and `other`, when not null) is the one to fail. */
static int hit_path(const char* path, const char* other, const char* op) {
    const char* want = getenv("FAULT_OP");
    const char* nth = getenv("FAULT_NTH");
    const char* part = getenv("FAULT_PATH");
    if (!want || !nth || strcmp(want, op) != 0) return 0;
    if (part && !strstr(path, part) && !(other && strstr(other, part))) return 0;
    const char* times = getenv("FAULT_TIMES");
    const long n = __atomic_add_fetch(&counter, 1, __ATOMIC_SEQ_CST);
    if (n < atol(nth) || n >= atol(nth) + (times ? atol(times) : 1)) return 0;
    const char* kill_it = getenv("FAULT_KILL");
    if (kill_it && strcmp(kill_it, "1") == 0) raise(SIGKILL);
    const char* e = getenv("FAULT_ERRNO");
    errno = !e ? EIO : strcmp(e, "ENOSPC") == 0 ? ENOSPC : strcmp(e, "EACCES") == 0 ? EACCES : EIO;
    char text[4200];
    int len = snprintf(text, sizeof text, "fault injected: %s %s\n", op, path);
    ssize_t ignored = write(2, text, (size_t)len);
    (void)ignored;
    return 1;
}

static int hit(int fd, const char* op) {
    const char* want = getenv("FAULT_OP");
    if (!want || strcmp(want, op) != 0) return 0;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return 0;
    path[n] = 0;
    return hit_path(path, NULL, op);
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t len) {
    if (hit(fd, "write")) return -1;
    return NEXT(write)(fd, buf, len);
}

ssize_t pwrite(int fd, const void* buf, size_t len, off_t off) {
    if (hit(fd, "write")) return -1;
    return NEXT(pwrite)(fd, buf, len, off);
}

ssize_t pwrite64(int fd, const void* buf, size_t len, off_t off) {
    if (hit(fd, "write")) return -1;
    return NEXT(pwrite64)(fd, buf, len, off);
}

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t off) {
    if (hit(fd, "write")) return -1;
    return NEXT(pwritev)(fd, iov, count, off);
}

ssize_t pwritev64(int fd, const struct iovec* iov, int count, off64_t off) {
    if (hit(fd, "write")) return -1;
    return NEXT(pwritev64)(fd, iov, count, off);
}

ssize_t pread(int fd, void* buf, size_t len, off_t off) {
    if (hit(fd, "read")) return -1;
    return NEXT(pread)(fd, buf, len, off);
}

ssize_t pread64(int fd, void* buf, size_t len, off_t off) {
    if (hit(fd, "read")) return -1;
    return NEXT(pread64)(fd, buf, len, off);
}

ssize_t preadv(int fd, const struct iovec* iov, int count, off_t off) {
    if (hit(fd, "read")) return -1;
    return NEXT(preadv)(fd, iov, count, off);
}

ssize_t preadv64(int fd, const struct iovec* iov, int count, off64_t off) {
    if (hit(fd, "read")) return -1;
    return NEXT(preadv64)(fd, iov, count, off);
}

int fsync(int fd) {
    if (hit(fd, "sync")) return -1;
    return NEXT(fsync)(fd);
}

int fdatasync(int fd) {
    if (hit(fd, "sync")) return -1;
    return NEXT(fdatasync)(fd);
}

int rename(const char* from, const char* to) {
    if (hit_path(from, to, "rename")) return -1;
    return NEXT(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (hit_path(from, to, "rename")) return -1;
    return NEXT(renameat)(fromDir, from, toDir, to);
}

/* Whether an open of `path` with `flags` is the one to fail. */
static int hit_open(const char* path, int flags) {
    const char* create = getenv("FAULT_CREATE");
    if (create && strcmp(create, "1") == 0 && !(flags & O_CREAT)) return 0;
    return hit_path(path, NULL, "open");
}

/* The mode argument is there only with O_CREAT or O_TMPFILE. */
#define OPEN_MODE(flags, mode)                                            \
    do {                                                                  \
        if ((flags) & (O_CREAT | __O_TMPFILE)) {                          \
            va_list args;                                                 \
            va_start(args, flags);                                        \
            mode = va_arg(args, mode_t);                                  \
            va_end(args);                                                 \
        }                                                                 \
    } while (0)

int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    if (hit_open(path, flags)) return -1;
    return NEXT(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    if (hit_open(path, flags)) return -1;
    return NEXT(open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    if (hit_open(path, flags)) return -1;
    return NEXT(openat)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    OPEN_MODE(flags, mode);
    if (hit_open(path, flags)) return -1;
    return NEXT(openat64)(dir, path, flags, mode);
}

int unlink(const char* path) {
    if (hit_path(path, NULL, "unlink")) return -1;
    return NEXT(unlink)(path);
}

int unlinkat(int dir, const char* path, int flags) {
    if (hit_path(path, NULL, "unlink")) return -1;
    return NEXT(unlinkat)(dir, path, flags);
}
