/* The least a door can do before its first prompt, linked statically so
 * that it pays no dynamic loader: the start-up limit VANE is measured
 * against. Built a second time linked dynamically with the C library
 * (vane-bench-dynamic-floor), it shows what loading that library costs.
 * It makes the system calls VANE makes by then: the terminal made raw and
 * the signals caught, then each host file opened, looked at, read in 4 KiB
 * pieces and closed (the chain file, the time zone, VANE.CFG,
 * CONFIG.DAT, STATUS.DAT, NETWORKS.DAT twice, the caller's USER.LST record,
 * VANEGRT.TXT); then it writes a prompt and waits for a key.
 *
 *   vane-bench-static-floor CHAIN.TXT
 */
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static char data[16384];

/* Reads the file (its first `limit` bytes) into data; returns the length. */
static size_t slurp(const char* path, size_t limit, long offset) {
    struct stat st;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    if (offset > 0) lseek(fd, offset, SEEK_SET);
    size_t got = 0;
    while (got < limit && got < sizeof data) {
        size_t want = sizeof data - got < 4096 ? sizeof data - got : 4096;
        ssize_t n = read(fd, data + got, want);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    return got;
}

/* Line `n` (from 1) of the text in data, into out. */
static void line_of(size_t length, int n, char* out, size_t room) {
    size_t start = 0;
    for (int i = 1; i < n; ++i) {
        while (start < length && data[start] != '\n') ++start;
        if (start < length) ++start;
    }
    size_t k = 0;
    while (start + k < length && data[start + k] != '\r' && data[start + k] != '\n' && k + 1 < room) {
        out[k] = data[start + k];
        ++k;
    }
    out[k] = '\0';
}

static void on_signal(int sig) { (void)sig; }

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    struct termios saved, raw;
    int tty = tcgetattr(0, &saved) == 0;
    if (tty) {
        raw = saved;
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
    int signals[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i) signal(signals[i], on_signal);
    signal(SIGPIPE, SIG_IGN);

    char user[16], data_dir[128], networks_dir[128], path[300];
    size_t n = slurp(argv[1], 4096, 0);
    line_of(n, 1, user, sizeof user);
    line_of(n, 18, data_dir, sizeof data_dir);
    time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    size_t options = slurp("VANE.CFG", 1024, 0);
    size_t config = slurp("CONFIG.DAT", sizeof data, 0);
    networks_dir[0] = '\0';
    if (config > 204) {
        memcpy(networks_dir, data + 204, 81);
        networks_dir[81] = '\0';
    }
    snprintf(path, sizeof path, "%.127sSTATUS.DAT", data_dir);
    size_t status = slurp(path, sizeof data, 0);
    snprintf(path, sizeof path, "%.127sNETWORKS.DAT", networks_dir);
    size_t networks = slurp(path, sizeof data, 0);
    networks += slurp(path, sizeof data, 0);
    snprintf(path, sizeof path, "%.127sUSER.LST", data_dir);
    size_t record = slurp(path, 1024, atol(user) * 1024L);
    size_t greetings = slurp("VANEGRT.TXT", sizeof data, 0);
    char prompt[160];
    int len = snprintf(prompt, sizeof prompt, "%zu %zu %zu %zu %zu %zu %d [PAUSE]", options, config, status,
                       networks, record, greetings, local.tm_hour);
    if (write(1, prompt, (size_t)len) < 0) return 1;
    char key;
    int got = read(0, &key, 1) == 1;
    if (tty) tcsetattr(0, TCSANOW, &saved);
    return got ? 0 : 1;
}
