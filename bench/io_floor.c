/* The input/output floor of a program's run as a process of its own, started as the program is:
 *   io_floor [-e ECHO] OUTPUT BYTES [FILE READ]...
 * reads READ bytes of each FILE once, from its start, in large pieces, then replaces OUTPUT as a
 * program replaces its output for good: BYTES bytes written in large pieces to a new file beside
 * it, synced, renamed over OUTPUT, the folder synced. OUTPUT "-": the bytes go to standard output
 * in large pieces, as a program's listing goes there. With -e, ECHO bytes go to standard output
 * as well, before OUTPUT is written, as a program echoes what it lists. Exit status 0 when all of
 * it worked. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char buffer[1 << 16];

/* BYTES bytes of the buffer to standard output in large pieces; 0 when all were written. */
static int WriteOut(long bytes) {
    for (long at = 0; at < bytes;) {
        const ssize_t n = write(1, buffer, (size_t)(bytes - at < (long)sizeof buffer ? bytes - at : (long)sizeof buffer));
        if (n <= 0) return 1;
        at += n;
    }
    return 0;
}

int main(int argc, char** argv) {
    long echo = 0;
    if (argc > 2 && strcmp(argv[1], "-e") == 0) {
        echo = atol(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 3 || argc % 2 == 0) return 2;
    long total = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        const int fd = open(argv[i], O_RDONLY);
        if (fd < 0) return 1;
        for (long left = atol(argv[i + 1]); left > 0;) {
            const ssize_t n = read(fd, buffer, (size_t)(left < (long)sizeof buffer ? left : (long)sizeof buffer));
            if (n <= 0) break;
            total += n;
            left -= n;
        }
        close(fd);
    }
    buffer[0] = (char)total;
    if (WriteOut(echo) != 0) return 1;
    if (strcmp(argv[1], "-") == 0) return WriteOut(atol(argv[2]));
    char fresh[4096];
    if (snprintf(fresh, sizeof fresh, "%s.new", argv[1]) >= (int)sizeof fresh) return 2;
    const int fd = open(fresh, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 1;
    const long bytes = atol(argv[2]);
    for (long at = 0; at < bytes;) {
        const ssize_t n = write(fd, buffer, (size_t)(bytes - at < (long)sizeof buffer ? bytes - at : (long)sizeof buffer));
        if (n <= 0) return 1;
        at += n;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(fresh, argv[1]) != 0) return 1;
    /* The folder of OUTPUT, synced so that the rename lasts. */
    char folder[4096];
    strcpy(folder, argv[1]);
    char* slash = strrchr(folder, '/');
    if (slash) *(slash == folder ? slash + 1 : slash) = 0;
    else strcpy(folder, ".");
    const int dir = open(folder, O_RDONLY | O_DIRECTORY);
    return dir < 0 || fsync(dir) != 0 || close(dir) != 0 ? 1 : 0;
}
