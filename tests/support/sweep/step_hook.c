/* The step counter of the sweeps, preloaded into the program under test.
 *
 * A step is one durable effect on a file under the folders the test names:
 * a file created (by open, fopen, mkstemp and its kin, or without a name by
 * O_TMPFILE), each write call to it (write, pwrite, writev, sendfile,
 * copy_file_range; a stdio call on a FILE of the program's own that moved
 * the file's offset: fwrite, fputs, fputc, fprintf, fflush, fclose; the
 * writes of a std::ofstream end in write), a truncation, a flush (fsync,
 * fdatasync of a file or of a folder, syncfs, sync), a rename, a link, a
 * removal, a folder made (mkdir, mkdtemp) or removed. Each step is appended
 * to a log as "<k> <call> <path>".
 *
 * Settings (environment, read once when the library loads; LD_PRELOAD is then
 * taken out of the environment so that programs this one starts are not
 * counted):
 *   QM_SWEEP_ROOTS   folders whose files are counted, separated by ':'
 *   QM_SWEEP_ALSO    paths outside those folders whose effects count as steps
 *                    too (the settings store), as prefixes, separated by ':';
 *                    they are logged as outside effects as well
 *   QM_SWEEP_LOG     the step log (appended; outside those folders)
 *   QM_SWEEP_AT      the step at which the program stops (0: none)
 *   QM_SWEEP_ACTION  "kill": SIGKILL on itself after that step;
 *                    "hold": writes one byte to the descriptor QM_SWEEP_HELD
 *                    names and waits for one byte on QM_SWEEP_GO (or its end);
 *                    "fail": the call of that step fails instead, once, with
 *                    the errno QM_SWEEP_ERRNO names (ENOSPC, EACCES, EIO), and
 *                    the program goes on; the log's line of that step ends
 *                    " FAILED <ERRNO>", and a line "fault\t<k> <call> <path>
 *                    <ERRNO>" is appended to QM_SWEEP_OUTCOME. Steps that only
 *                    show after the call (a stdio call, a transfer program's
 *                    close) cannot fail; at such a step nothing fails. A
 *                    statement sent fails before it goes (a failed result,
 *                    or the send refused).
 *   QM_SWEEP_FAIL_LASTS  "1" (with "fail"): the failure lasts from step k to
 *                    the end of the program, as a disk that stays full, a
 *                    folder that stays unwritable or a disk that keeps
 *                    failing: every later call the errno reaches fails too
 *                    (ENOSPC: what writes, makes or flushes; EACCES: what
 *                    makes, opens for writing, renames, removes or changes a
 *                    file's mode or owner, and the statements; EIO: every
 *                    call, reads and closes too), each logged "- <call>
 *                    <path> FAILED <ERRNO>".
 *   QM_SWEEP_FAIL_CALL   "open", "read", "close", "chmod" or "pgsend" (with
 *                    "fail"): instead of step k, the first call of that kind
 *                    on a counted file (opening an existing one for writing,
 *                    a read, a close, chmod or chown; a statement) once k-1
 *                    steps were made fails, once (or lasting, as above).
 *   QM_SWEEP_POWER   a folder (outside the counted ones) where what was last
 *                    flushed is kept for a power cut: a journal of lines
 *                      B <dev:ino>          a file made (it starts empty)
 *                      C <dev:ino> <copy>   its content before its first change
 *                                           since its last flush ("-": empty)
 *                      K <dev:ino> <copy>   its content when it lost a name
 *                      F <dev:ino>          the file flushed
 *                      N <path> <what>      what the name held before a change
 *                                           ("-": nothing, "dir", or <dev:ino>)
 *                      X <dev:ino>          its last name gone (its number may
 *                                           come back for another file)
 *                      R <dev:ino>          renamed over an existing file (a
 *                                           file system that flushes such a
 *                                           file's data with the rename may
 *                                           count it flushed here)
 *                      D <folder>           the folder flushed
 *                      S                    everything flushed
 *                      T <dev:ino> <path>   a counted file the program named
 *                                           in what it told the user, as it
 *                                           told it (`qm_sweep_told`)
 *                    (a rename is no flush: the file keeps its unflushed data
 *                    under its new name)
 *                    from which the harness makes, after the kill, the state a
 *                    journaling file system with delayed allocation may leave.
 *
 * Effects outside those folders (but not under /dev, /proc or /sys) are
 * logged as "outside <call> <path>" and never counted.
 *
 * A statement sent to a database server through the client library (libpq:
 * PQexec, PQexecParams, PQexecPrepared, PQprepare and their PQsend* forms)
 * is a step too, counted once the library took it, as "<k> pgsend <text>"
 * (the statement's first words, or the prepared statement's name).
 *
 * Programs the program under test starts are counted too when
 * QM_SWEEP_CHILDREN names them (their program names, separated by ':', e.g.
 * "rz:gkermit"): the library stays preloaded into every program it starts,
 * the steps of all of them are numbered by one counter, a file those programs
 * open with fopen for writing is counted when it is made and when they close
 * it ("fclose[SIZE]": a received file closed by the transfer program, with
 * the bytes it held; their stdio writes between are not steps), and at the
 * step k the kill ends the program under test with all its group (the
 * transfer program and the line it talks over), the hold holds the one that
 * made the step. Other programs it starts load the library but count nothing.
 */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_ROOTS 8
#define MAX_FDS 4096

static char roots[MAX_ROOTS][PATH_MAX];
static int rootCount;
static char also[MAX_ROOTS][PATH_MAX];  /* counted prefixes outside the roots */
static int alsoCount;
static int logFd = -1;
static long stopAt;
static int holdAction, failAction;
static int failErrno = ENOSPC;
static const char* failName = "ENOSPC";
static int failLasts;            /* the failure lasts to the program's end */
static int failing;              /* a lasting failure began */
static char failCall[16];        /* the kind of call that fails instead of step k ("": step k's) */
static int failCallDone;         /* that call failed */
static int outcomeFd = -1;
static int heldFd = -1, goFd = -1;
static long steps;
static char* fdPath[MAX_FDS];    /* counted descriptors: their path */
static char fdSync[MAX_FDS];     /* opened O_SYNC or O_DSYNC: each write is flushed */
static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
static int ready;
static long* sharedSteps;        /* the counter shared with counted programs it starts (or NULL) */
static int countedChild;         /* this is one of those programs */
static int killGroup;            /* the kill ends the program under test's whole group */
static pid_t topPid;             /* the program under test */
static int powerFd = -1;         /* the power cut's journal */
static char powerDir[PATH_MAX];
static long powerCopies;

static ssize_t rawWrite(int fd, const void* p, size_t n) { return syscall(SYS_write, fd, p, n); }

static void logLine(const char* text) {
    if (logFd >= 0) rawWrite(logFd, text, strlen(text));
}

/* The absolute, lexically normal form of `path` (relative to `dirfd`). */
static void absolutePath(int dirfd, const char* path, char* out) {
    char joined[PATH_MAX * 2];
    if (path[0] == '/') {
        snprintf(joined, sizeof joined, "%s", path);
    } else {
        char base[PATH_MAX] = "";
        if (dirfd == AT_FDCWD) {
            if (!getcwd(base, sizeof base)) base[0] = 0;
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            ssize_t n = readlink(link, base, sizeof base - 1);
            base[n > 0 ? n : 0] = 0;
        }
        snprintf(joined, sizeof joined, "%s/%s", base, path);
    }
    /* fold "//", "/./" and "/../" */
    char* parts[PATH_MAX / 2];
    int count = 0;
    char* save = NULL;
    for (char* p = strtok_r(joined, "/", &save); p; p = strtok_r(NULL, "/", &save)) {
        if (!strcmp(p, ".")) continue;
        if (!strcmp(p, "..")) {
            if (count) --count;
            continue;
        }
        parts[count++] = p;
    }
    size_t len = 0;
    out[0] = 0;
    for (int i = 0; i < count && len + strlen(parts[i]) + 2 < PATH_MAX; ++i) {
        out[len++] = '/';
        strcpy(out + len, parts[i]);
        len += strlen(parts[i]);
    }
    if (!count) strcpy(out, "/");
}

static int underRoots(const char* abs) {
    for (int i = 0; i < rootCount; ++i) {
        size_t n = strlen(roots[i]);
        if (!strncmp(abs, roots[i], n) && (abs[n] == '/' || abs[n] == 0)) return 1;
    }
    return 0;
}

static int alsoCounted(const char* abs) {
    for (int i = 0; i < alsoCount; ++i)
        if (!strncmp(abs, also[i], strlen(also[i]))) return 1;
    return 0;
}

/* Counted: under the roots, or one of the paths counted beside them. */
static int counted(const char* abs) { return underRoots(abs) || alsoCounted(abs); }

/* The folder that holds one of the paths counted beside the roots: its flush
   is no step, but it puts their names on the disk for a power cut. */
static int holdsAlso(const char* abs) {
    const size_t n = strlen(abs);
    for (int i = 0; i < alsoCount; ++i) {
        const char* slash = strrchr(also[i], '/');
        if (slash && (size_t)(slash - also[i]) == n && !strncmp(also[i], abs, n)) return 1;
    }
    return 0;
}

static int ignoredOutside(const char* abs) {
    return !strncmp(abs, "/dev/", 5) || !strncmp(abs, "/proc/", 6) || !strncmp(abs, "/sys/", 5);
}

static void outside(const char* call, const char* abs) {
    if (ignoredOutside(abs)) return;
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "outside %s %s\n", call, abs);
    logLine(line);
}

/* The path a descriptor was opened on, as the kernel names it. */
static void pathOfFd(int fd, char* out) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, PATH_MAX - 1);
    out[n > 0 ? n : 0] = 0;
}

static void stopNow(void) {
    if (holdAction) {
        char c = 'h';
        rawWrite(heldFd, &c, 1);
        syscall(SYS_read, goFd, &c, 1);
    } else {
        /* The group first: the signal to this process ends it on return. */
        if (killGroup) {
            syscall(SYS_kill, -topPid, SIGKILL);
            syscall(SYS_kill, topPid, SIGKILL);
        }
        syscall(SYS_kill, getpid(), SIGKILL);
    }
}

/* One step made: logged, then the program stops there when told to. */
static void stepMade(const char* call, const char* path) {
    if (sharedSteps) steps = __atomic_add_fetch(sharedSteps, 1, __ATOMIC_SEQ_CST);
    else ++steps;
    char line[PATH_MAX * 2 + 64];
    snprintf(line, sizeof line, "%ld %s %s\n", steps, call, path);
    logLine(line);
    if (alsoCounted(path) && !underRoots(path)) outside(call, path);
    if (stopAt > 0 && steps == stopAt && !failAction) stopNow();
}

/* Before a call that would make the next step: in the fail mode, when that
 * step is the one to fail, it is numbered and logged here, the outcome is
 * told, and the errno to fail with returned (0: make the call). */
static void failureTold(long k, const char* call, const char* path) {
    char line[PATH_MAX * 2 + 96];
    if (k > 0) snprintf(line, sizeof line, "%ld %s %s FAILED %s\n", k, call, path, failName);
    else snprintf(line, sizeof line, "- %s %s FAILED %s\n", call, path, failName);
    logLine(line);
    /* The first failure is the one the outcome names. */
    static int told;
    if (outcomeFd >= 0 && !told) {
        told = 1;
        snprintf(line, sizeof line, "fault\t%ld %s %s %s\n", k > 0 ? k : steps, call, path, failName);
        rawWrite(outcomeFd, line, strlen(line));
    }
}

/* Whether a lasting failure with the errno of this run reaches `call`. */
static int lastingReaches(const char* call) {
    if (failErrno == EIO) return 1;
    static const char* const full[] = {"write", "create", "create-unnamed", "truncate", "ftruncate", "mkstemp",
                                       "mkdtemp", "mkdir", "rename", "link", "symlink", "fsync", "fdatasync",
                                       "syncfs", "close", NULL};
    static const char* const refused[] = {"create", "create-unnamed", "truncate", "mkstemp", "mkdtemp", "mkdir",
                                          "rename", "unlink", "rmdir", "link", "symlink", "open", "chmod",
                                          "pgsend", NULL};
    for (const char* const* c = failErrno == EACCES ? refused : full; *c; ++c)
        if (!strcmp(*c, call)) return 1;
    return 0;
}

/* A lasting failure that began: this call fails too (logged). */
static int failsLasting(const char* call, const char* path) {
    if (!failing || !lastingReaches(call)) return 0;
    failureTold(0, call, path);
    return failErrno;
}

/* Before a call of a kind that makes no step (opening an existing file for
 * writing, a read, a close, chmod or chown), or a statement: the errno to
 * fail it with (0: make the call). */
static int otherFails(const char* call, const char* path) {
    if (!failAction || stopAt <= 0) return 0;
    if (failing) return failsLasting(call, path);
    if (!failCall[0] || failCallDone || strcmp(call, failCall)) return 0;
    const long made = sharedSteps ? __atomic_load_n(sharedSteps, __ATOMIC_SEQ_CST) : steps;
    if (made < stopAt - 1) return 0;
    failCallDone = 1;
    failing = failLasts;
    failureTold(0, call, path);
    return failErrno;
}

static int failsNow(const char* call, const char* path) {
    if (!failAction || stopAt <= 0) return 0;
    if (failing) return failsLasting(call, path);
    if (failCall[0]) return !strcmp(call, failCall) ? otherFails(call, path) : 0;
    long k;
    if (sharedSteps) {
        long expected = stopAt - 1;
        if (!__atomic_compare_exchange_n(sharedSteps, &expected, stopAt, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return 0;
        k = stopAt;
    } else {
        if (steps != stopAt - 1) return 0;
        k = ++steps;
    }
    steps = k;
    failing = failLasts;
    failureTold(k, call, path);
    return failErrno;
}

/* ---- the power cut's journal ------------------------------------------------ */

static void journal(const char* fmt, ...) {
    if (powerFd < 0) return;
    char line[PATH_MAX * 2 + 64];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
    line[n++] = '\n';
    rawWrite(powerFd, line, (size_t)n);
}

/* Files changed since their last flush whose flushed content is kept (a
 * small set: the files one road changes). */
#define MAX_PENDING 4096
static struct {
    dev_t dev;
    ino_t ino;
} pending[MAX_PENDING];
static int pendingCount;

static int pendingIndex(const struct stat* st) {
    for (int i = 0; i < pendingCount; ++i)
        if (pending[i].dev == st->st_dev && pending[i].ino == st->st_ino) return i;
    return -1;
}
static void setPending(const struct stat* st) {
    if (pendingIndex(st) >= 0 || pendingCount >= MAX_PENDING) return;
    pending[pendingCount].dev = st->st_dev;
    pending[pendingCount].ino = st->st_ino;
    ++pendingCount;
}
static void clearPending(const struct stat* st) {
    const int i = pendingIndex(st);
    if (i >= 0) pending[i] = pending[--pendingCount];
}

/* A copy of what `fd` (open on a regular file) holds, in the side folder;
 * its name in `out` ("-" when it could not be made). */
static void copyOut(int fd, char* out) {
    char name[PATH_MAX + 64];
    snprintf(name, sizeof name, "%s/c%ld-%ld", powerDir, (long)getpid(), ++powerCopies);
    const int to = (int)syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (to < 0) {
        strcpy(out, "?");
        return;
    }
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = syscall(SYS_pread64, fd, buf, sizeof buf, at);
        if (n <= 0) break;
        rawWrite(to, buf, (size_t)n);
        at += n;
    }
    syscall(SYS_close, to);
    snprintf(out, PATH_MAX, "%.4000s", name);
}

/* A readable descriptor on what `fd` names (it may be open for writing only). */
static int readerOf(int fd) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    return (int)syscall(SYS_openat, AT_FDCWD, link, O_RDONLY | O_CLOEXEC, 0);
}

/* Before the first change of a file's content since its last flush: what
 * it holds now (its flushed content) is kept. */
static void beforeContentChange(int fd) {
    if (powerFd < 0) return;
    struct stat st;
    if (syscall(SYS_fstat, fd, &st) != 0 || !S_ISREG(st.st_mode) || pendingIndex(&st) >= 0) return;
    char copy[PATH_MAX];
    const int r = readerOf(fd);
    if (r < 0) return;
    copyOut(r, copy);
    syscall(SYS_close, r);
    journal("C %lu:%lu %s", (unsigned long)st.st_dev, (unsigned long)st.st_ino, copy);
    setPending(&st);
}

/* A file made: it starts empty, never flushed. */
static void fileMade(int fd) {
    if (powerFd < 0) return;
    struct stat st;
    if (syscall(SYS_fstat, fd, &st) != 0) return;
    journal("B %lu:%lu", (unsigned long)st.st_dev, (unsigned long)st.st_ino);
    journal("C %lu:%lu -", (unsigned long)st.st_dev, (unsigned long)st.st_ino);
    setPending(&st);
}

/* Before a name changes (made, removed, renamed over): what it named. When
 * `losing`, the file it names may lose its last name: its flushed content is
 * kept unless it is kept already. */
static void beforeNameChange(const char* abs, int losing) {
    if (powerFd < 0) return;
    struct stat st;
    if (lstat(abs, &st) != 0) {
        journal("N %s -", abs);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        journal("N %s dir", abs);
        return;
    }
    if (losing && S_ISREG(st.st_mode) && pendingIndex(&st) < 0) {
        const int r = (int)syscall(SYS_openat, AT_FDCWD, abs, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0);
        if (r >= 0) {
            char copy[PATH_MAX];
            copyOut(r, copy);
            syscall(SYS_close, r);
            journal("K %lu:%lu %s", (unsigned long)st.st_dev, (unsigned long)st.st_ino, copy);
        }
    }
    journal("N %s %lu:%lu", abs, (unsigned long)st.st_dev, (unsigned long)st.st_ino);
    /* Its last name: its number may come back for another file. */
    if (losing && S_ISREG(st.st_mode) && st.st_nlink == 1) {
        journal("X %lu:%lu", (unsigned long)st.st_dev, (unsigned long)st.st_ino);
        clearPending(&st);
    }
}

/* A flush of `fd`: a file's content, or a folder's names. */
static void flushed(int fd) {
    if (powerFd < 0) return;
    struct stat st;
    if (syscall(SYS_fstat, fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        char path[PATH_MAX];
        pathOfFd(fd, path);
        journal("D %s", path);
    } else {
        journal("F %lu:%lu", (unsigned long)st.st_dev, (unsigned long)st.st_ino);
        clearPending(&st);
    }
}

/* Whether `text` names the file `name` as a word of its own (the name has
 * a dot, and is not part of a longer name). */
static int namesFile(const char* text, const char* name) {
    const size_t n = strlen(name);
    if (n < 5 || !strchr(name, '.')) return 0;
    for (const char* at = strstr(text, name); at; at = strstr(at + 1, name)) {
        const char before = at == text ? ' ' : at[-1];
        const char after = at[n];
        const int wordBefore = (before >= '0' && before <= '9') || (before >= 'A' && before <= 'Z') ||
                               (before >= 'a' && before <= 'z') || before == '.' || before == '_' || before == '-';
        const int wordAfter = (after >= '0' && after <= '9') || (after >= 'A' && after <= 'Z') ||
                              (after >= 'a' && after <= 'z') || after == '_' || after == '-' ||
                              (after == '.' && at[n + 1] && at[n + 1] != ' ');
        if (!wordBefore && !wordAfter) return 1;
    }
    return 0;
}

static void toldUnder(const char* dir, const char* text, int depth) {
    DIR* d = opendir(dir);
    if (!d) return;
    for (struct dirent* e; (e = readdir(d));) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        char path[PATH_MAX];
        if (snprintf(path, sizeof path, "%s/%s", dir, e->d_name) >= (int)sizeof path) continue;
        struct stat st;
        if (lstat(path, &st) != 0) continue;
        if (S_ISDIR(st.st_mode) && depth < 8) toldUnder(path, text, depth + 1);
        else if (S_ISREG(st.st_mode) && namesFile(text, e->d_name))
            journal("T %lu:%lu %s", (unsigned long)st.st_dev, (unsigned long)st.st_ino, path);
    }
    closedir(d);
}

/* The program under test told the user `text` (a box, the end of what it
 * did, a file sent): each counted file it names is noted in the power cut's
 * journal as it is now, so that the cut can tell whether what the user was
 * told was on the disk. */
__attribute__((visibility("default"))) void qm_sweep_told(const char* text) {
    if (powerFd < 0 || !text) return;
    pthread_mutex_lock(&lock);
    for (int i = 0; i < rootCount; ++i) toldUnder(roots[i], text, 0);
    pthread_mutex_unlock(&lock);
}

/* ---------------------------------------------------------------------------- */

static void init(void) __attribute__((constructor));
static void init(void) {
    const char* r = getenv("QM_SWEEP_ROOTS");
    if (r) {
        char copy[PATH_MAX * MAX_ROOTS];
        snprintf(copy, sizeof copy, "%s", r);
        char* save = NULL;
        for (char* p = strtok_r(copy, ":", &save); p && rootCount < MAX_ROOTS; p = strtok_r(NULL, ":", &save)) {
            char resolved[PATH_MAX];
            if (realpath(p, resolved))
                snprintf(roots[rootCount++], PATH_MAX, "%s", resolved);
            else
                absolutePath(AT_FDCWD, p, roots[rootCount++]);
        }
    }
    const char* a = getenv("QM_SWEEP_ALSO");
    if (a) {
        char copy[PATH_MAX * MAX_ROOTS];
        snprintf(copy, sizeof copy, "%s", a);
        char* save = NULL;
        for (char* p = strtok_r(copy, ":", &save); p && alsoCount < MAX_ROOTS; p = strtok_r(NULL, ":", &save))
            absolutePath(AT_FDCWD, p, also[alsoCount++]);
    }
    const char* l = getenv("QM_SWEEP_LOG");
    if (l) logFd = (int)syscall(SYS_openat, AT_FDCWD, l, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char* at = getenv("QM_SWEEP_AT");
    stopAt = at ? atol(at) : 0;
    const char* action = getenv("QM_SWEEP_ACTION");
    holdAction = action && !strcmp(action, "hold");
    failAction = action && !strcmp(action, "fail");
    if (failAction) {
        const char* e = getenv("QM_SWEEP_ERRNO");
        if (e && !strcmp(e, "EACCES")) failErrno = EACCES, failName = "EACCES";
        else if (e && !strcmp(e, "EIO")) failErrno = EIO, failName = "EIO";
        const char* lasts = getenv("QM_SWEEP_FAIL_LASTS");
        failLasts = lasts && !strcmp(lasts, "1");
        const char* kind = getenv("QM_SWEEP_FAIL_CALL");
        if (kind) snprintf(failCall, sizeof failCall, "%s", kind);
        const char* o = getenv("QM_SWEEP_OUTCOME");
        if (o) outcomeFd = (int)syscall(SYS_openat, AT_FDCWD, o, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    const char* power = getenv("QM_SWEEP_POWER");
    if (power && *power) {
        snprintf(powerDir, sizeof powerDir, "%s", power);
        syscall(SYS_mkdirat, AT_FDCWD, powerDir, 0700);
        char j[PATH_MAX + 16];
        snprintf(j, sizeof j, "%s/journal", powerDir);
        powerFd = (int)syscall(SYS_openat, AT_FDCWD, j, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    const char* held = getenv("QM_SWEEP_HELD");
    const char* go = getenv("QM_SWEEP_GO");
    heldFd = held ? atoi(held) : -1;
    goFd = go ? atoi(go) : -1;
    const char* children = getenv("QM_SWEEP_CHILDREN");
    if (children && *children) {
        const char* counter = getenv("QM_SWEEP_COUNTER");
        const char* top = getenv("QM_SWEEP_TOP");
        if (!counter) {
            /* The program under test: one counter for it and the programs it starts. */
            const int fd = (int)syscall(SYS_memfd_create, "qm-sweep-steps", 0);
            if (fd >= 0 && syscall(SYS_ftruncate, fd, (long)sizeof(long)) == 0) {
                void* m = mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (m != MAP_FAILED) sharedSteps = m;
            }
            char path[64], pid[32];
            snprintf(path, sizeof path, "/proc/%ld/fd/%d", (long)getpid(), fd);
            snprintf(pid, sizeof pid, "%ld", (long)getpid());
            setenv("QM_SWEEP_COUNTER", path, 1);
            setenv("QM_SWEEP_TOP", pid, 1);
            topPid = getpid();
            killGroup = 1;
            ready = 1;
            return;  /* LD_PRELOAD stays for the programs it starts */
        }
        /* A program the program under test started. */
        const char* name = program_invocation_short_name;
        int listed = 0;
        const size_t n = strlen(name);
        for (const char* p = children; *p;) {
            const char* end = strchr(p, ':');
            const size_t len = end ? (size_t)(end - p) : strlen(p);
            if (len == n && !strncmp(p, name, n)) listed = 1;
            p += len + (end ? 1 : 0);
        }
        topPid = top ? (pid_t)atol(top) : getppid();
        if (listed) {
            const int fd = (int)syscall(SYS_openat, AT_FDCWD, counter, O_RDWR | O_CLOEXEC, 0);
            void* m = fd >= 0 ? mmap(NULL, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
            if (fd >= 0) syscall(SYS_close, fd);
            if (m != MAP_FAILED) sharedSteps = m;
            countedChild = 1;
            killGroup = 1;
            /* The pipes of the hold, reached through the program under test. */
            char path[64];
            if (held) {
                snprintf(path, sizeof path, "/proc/%ld/fd/%s", (long)topPid, held);
                heldFd = (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC, 0);
            }
            if (go) {
                snprintf(path, sizeof path, "/proc/%ld/fd/%s", (long)topPid, go);
                goFd = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
            }
        } else {
            rootCount = alsoCount = 0;  /* counts nothing */
        }
        unsetenv("QM_SWEEP_COUNTER");
        unsetenv("QM_SWEEP_CHILDREN");
    }
    unsetenv("LD_PRELOAD");
    ready = 1;
}

static int tracking(void) { return ready && (rootCount > 0 || alsoCount > 0); }

static void trackOpen(int fd, const char* abs, int flags) {
    if (fd < 0 || fd >= MAX_FDS) return;
    free(fdPath[fd]);
    fdPath[fd] = strdup(abs);
    fdSync[fd] = (flags & (O_SYNC | O_DSYNC)) != 0;
}

static int isTracked(int fd) { return tracking() && fd >= 0 && fd < MAX_FDS && fdPath[fd]; }

/* Counted files opened for reading only, kept when a read or a close may
 * fail (their path; none otherwise). */
static char* fdReadPath[MAX_FDS];
static int readsMayFail(void) {
    return failAction && (failLasts || !strcmp(failCall, "read") || !strcmp(failCall, "close"));
}
static const char* failablePath(int fd) {
    if (!tracking() || fd < 0 || fd >= MAX_FDS) return NULL;
    if (fdPath[fd]) return fdPath[fd];
    if (!fdReadPath[fd]) return NULL;
    /* Closed behind this library's back (a stream's close) and its number
     * taken again: forgotten. */
    char now[PATH_MAX];
    pathOfFd(fd, now);
    if (strcmp(now, fdReadPath[fd])) {
        free(fdReadPath[fd]);
        fdReadPath[fd] = NULL;
    }
    return fdReadPath[fd];
}

/* open, open64, openat, openat64, creat */
static int doOpen(int dirfd, const char* path, int flags, mode_t mode) {
    const int tmpfile = (flags & __O_TMPFILE) == __O_TMPFILE;
    const int writing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) || tmpfile;
    if (tracking() && !writing && readsMayFail()) {
        const int fd = (int)syscall(SYS_openat, dirfd, path, flags, mode);
        if (fd >= 0 && fd < MAX_FDS) {
            char abs[PATH_MAX];
            absolutePath(dirfd, path, abs);
            pthread_mutex_lock(&lock);
            free(fdReadPath[fd]);
            fdReadPath[fd] = counted(abs) ? strdup(abs) : NULL;
            pthread_mutex_unlock(&lock);
        }
        return fd;
    }
    if (!tracking() || !writing) return (int)syscall(SYS_openat, dirfd, path, flags, mode);
    char abs[PATH_MAX];
    absolutePath(dirfd, path, abs);
    pthread_mutex_lock(&lock);
    int fd;
    if (counted(abs)) {
        struct stat st;
        st.st_size = 0;
        const int found = tmpfile ? 0 : fstatat(dirfd, path, &st, 0) == 0;
        const int existed = tmpfile ? 0 : (flags & O_CREAT) ? found : 1;
        const int truncating = (flags & O_TRUNC) && existed && (flags & O_ACCMODE) != O_RDONLY && st.st_size > 0;
        char named[PATH_MAX + 16];
        snprintf(named, sizeof named, tmpfile ? "%s/(unnamed)" : "%s", abs);
        const char* call = tmpfile ? "create-unnamed" : !existed ? "create" : truncating ? "truncate" : NULL;
        const int err = call ? failsNow(call, named) : otherFails("open", named);
        if (err) {
            pthread_mutex_unlock(&lock);
            errno = err;
            return -1;
        }
        if (!existed && !tmpfile) beforeNameChange(abs, 0);
        if (truncating && powerFd >= 0) {
            const int r = (int)syscall(SYS_openat, dirfd, path, O_RDONLY | O_CLOEXEC, 0);
            if (r >= 0) {
                beforeContentChange(r);
                syscall(SYS_close, r);
            }
        }
        fd = (int)syscall(SYS_openat, dirfd, path, flags, mode);
        const int saved = errno;
        if (fd >= 0) {
            trackOpen(fd, named, flags);
            if (!existed) fileMade(fd);
            if (call) stepMade(call, named);
        }
        errno = saved;
    } else {
        fd = (int)syscall(SYS_openat, dirfd, path, flags, mode);
        if (fd >= 0 && (flags & O_ACCMODE) != O_RDONLY) outside("open", abs);
    }
    pthread_mutex_unlock(&lock);
    return fd;
}

static mode_t modeArg(int flags, va_list ap) {
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t m = modeArg(flags, ap);
    va_end(ap);
    return doOpen(AT_FDCWD, path, flags, m);
}
int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t m = modeArg(flags, ap);
    va_end(ap);
    return doOpen(AT_FDCWD, path, flags, m);
}
int openat(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t m = modeArg(flags, ap);
    va_end(ap);
    return doOpen(dirfd, path, flags, m);
}
int openat64(int dirfd, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t m = modeArg(flags, ap);
    va_end(ap);
    return doOpen(dirfd, path, flags, m);
}
int creat(const char* path, mode_t mode) { return doOpen(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return doOpen(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

/* Temporary files and folders made by the C library (its own open and mkdir
 * are not seen otherwise). */
static int madeTemp(const char* call, int fd, const char* path) {
    if (fd < 0 || !tracking()) return fd;
    char abs[PATH_MAX];
    absolutePath(AT_FDCWD, path, abs);
    pthread_mutex_lock(&lock);
    if (counted(abs)) {
        journal("N %s -", abs);
        trackOpen(fd, abs, 0);
        fileMade(fd);
        stepMade(call, abs);
    } else {
        outside(call, abs);
    }
    pthread_mutex_unlock(&lock);
    return fd;
}

/* The fail mode at a temporary file of a counted folder: the template's folder decides. */
static int tempFails(const char* call, const char* templ) {
    if (!tracking() || !failAction) return 0;
    char abs[PATH_MAX];
    absolutePath(AT_FDCWD, templ, abs);
    if (!counted(abs)) return 0;
    pthread_mutex_lock(&lock);
    const int err = failsNow(call, abs);
    pthread_mutex_unlock(&lock);
    return err;
}

#define NEXT(name) static void* next_##name; if (!next_##name) next_##name = dlsym(RTLD_NEXT, #name)

#define TEMP_FILE(name, params, args)                              \
    int name params {                                              \
        NEXT(name);                                                \
        const int err = tempFails("mkstemp", t);                   \
        if (err) {                                                 \
            errno = err;                                           \
            return -1;                                             \
        }                                                          \
        const int fd = ((int(*) params)next_##name) args;          \
        const int saved = errno;                                   \
        madeTemp("mkstemp", fd, t);                                \
        errno = saved;                                             \
        return fd;                                                 \
    }
TEMP_FILE(mkstemp, (char* t), (t))
TEMP_FILE(mkstemp64, (char* t), (t))
TEMP_FILE(mkostemp, (char* t, int f), (t, f))
TEMP_FILE(mkostemp64, (char* t, int f), (t, f))
TEMP_FILE(mkstemps, (char* t, int s), (t, s))
TEMP_FILE(mkstemps64, (char* t, int s), (t, s))
TEMP_FILE(mkostemps, (char* t, int s, int f), (t, s, f))
TEMP_FILE(mkostemps64, (char* t, int s, int f), (t, s, f))

char* mkdtemp(char* t) {
    NEXT(mkdtemp);
    const int err = tempFails("mkdtemp", t);
    if (err) {
        errno = err;
        return NULL;
    }
    char* r = ((char* (*)(char*))next_mkdtemp)(t);
    const int saved = errno;
    if (r && tracking()) {
        char abs[PATH_MAX];
        absolutePath(AT_FDCWD, r, abs);
        pthread_mutex_lock(&lock);
        if (counted(abs)) {
            journal("N %s -", abs);
            stepMade("mkdtemp", abs);
        } else {
            outside("mkdtemp", abs);
        }
        pthread_mutex_unlock(&lock);
    }
    errno = saved;
    return r;
}

/* Each write call to a counted descriptor is a step. */
#define WRITE_CALL(call, syscallExpr)                      \
    if (!isTracked(fd)) return syscallExpr;                \
    pthread_mutex_lock(&lock);                             \
    const int err = failsNow(call, fdPath[fd]);            \
    if (err) {                                             \
        pthread_mutex_unlock(&lock);                       \
        errno = err;                                       \
        return -1;                                         \
    }                                                      \
    beforeContentChange(fd);                               \
    const ssize_t r = syscallExpr;                         \
    const int saved = errno;                               \
    if (r >= 0) {                                          \
        if (fdSync[fd]) flushed(fd);                       \
        stepMade(call, fdPath[fd]);                        \
    }                                                      \
    pthread_mutex_unlock(&lock);                           \
    errno = saved;                                         \
    return r;

ssize_t write(int fd, const void* p, size_t n) { WRITE_CALL("write", syscall(SYS_write, fd, p, n)) }
ssize_t pwrite(int fd, const void* p, size_t n, off_t off) { WRITE_CALL("write", syscall(SYS_pwrite64, fd, p, n, off)) }
ssize_t pwrite64(int fd, const void* p, size_t n, off64_t off) {
    WRITE_CALL("write", syscall(SYS_pwrite64, fd, p, n, off))
}
ssize_t writev(int fd, const struct iovec* v, int n) { WRITE_CALL("write", syscall(SYS_writev, fd, v, n)) }
ssize_t sendfile(int fd, int in, off_t* off, size_t n) { WRITE_CALL("write", syscall(SYS_sendfile, fd, in, off, n)) }
ssize_t sendfile64(int fd, int in, off64_t* off, size_t n) {
    WRITE_CALL("write", syscall(SYS_sendfile, fd, in, off, n))
}
ssize_t copy_file_range(int in, off64_t* inOff, int fd, off64_t* off, size_t n, unsigned flags) {
    WRITE_CALL("write", syscall(SYS_copy_file_range, in, inOff, fd, off, n, flags))
}

/* A flush of a counted file or folder is a step. */
static int flushCall(const char* call, int fd, long nr) {
    if (!tracking() || fd < 0) return (int)syscall(nr, fd);
    char path[PATH_MAX];
    if (fd < MAX_FDS && fdPath[fd]) snprintf(path, sizeof path, "%s", fdPath[fd]);
    else pathOfFd(fd, path);
    if (!counted(path)) {
        const int r = (int)syscall(nr, fd);
        if (r == 0 && holdsAlso(path)) {
            const int saved = errno;
            pthread_mutex_lock(&lock);
            flushed(fd);
            pthread_mutex_unlock(&lock);
            errno = saved;
        }
        return r;
    }
    pthread_mutex_lock(&lock);
    const int err = failsNow(call, path);
    if (err) {
        pthread_mutex_unlock(&lock);
        errno = err;
        return -1;
    }
    const int r = (int)syscall(nr, fd);
    const int saved = errno;
    if (r == 0) {
        flushed(fd);
        stepMade(call, path);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return r;
}

int fsync(int fd) { return flushCall("fsync", fd, SYS_fsync); }
int fdatasync(int fd) { return flushCall("fdatasync", fd, SYS_fdatasync); }
int syncfs(int fd) {
    if (!tracking()) return (int)syscall(SYS_syncfs, fd);
    pthread_mutex_lock(&lock);
    const int err = failsNow("syncfs", "/");
    if (err) {
        pthread_mutex_unlock(&lock);
        errno = err;
        return -1;
    }
    const int r = (int)syscall(SYS_syncfs, fd);
    if (r == 0) {
        journal("S");
        pendingCount = 0;
        stepMade("syncfs", "/");
    }
    pthread_mutex_unlock(&lock);
    return r;
}
void sync(void) {
    syscall(SYS_sync);
    if (!tracking()) return;
    pthread_mutex_lock(&lock);
    journal("S");
    pendingCount = 0;
    stepMade("sync", "/");
    pthread_mutex_unlock(&lock);
}

/* A close of a counted file: the descriptor goes in every case; in the fail
 * mode the close may report the failure (as a file system that writes late
 * reports a write it could not make). */
int close(int fd) {
    int err = 0;
    if (failablePath(fd)) {
        pthread_mutex_lock(&lock);
        const char* path = failablePath(fd);
        if (path) err = otherFails("close", path);
        free(fdPath[fd]);
        fdPath[fd] = NULL;
        free(fdReadPath[fd]);
        fdReadPath[fd] = NULL;
        pthread_mutex_unlock(&lock);
    }
    const int r = (int)syscall(SYS_close, fd);
    if (err) {
        errno = err;
        return -1;
    }
    return r;
}

/* Reads of a counted file: no step, but one that may fail in the fail mode. */
static int readFails(int fd) {
    if (!failAction || !failablePath(fd)) return 0;
    pthread_mutex_lock(&lock);
    const char* path = failablePath(fd);
    const int err = path ? otherFails("read", path) : 0;
    pthread_mutex_unlock(&lock);
    return err;
}
#define READ_CALL(expr)          \
    const int err = readFails(fd); \
    if (err) {                   \
        errno = err;             \
        return -1;               \
    }                            \
    return expr;
ssize_t read(int fd, void* p, size_t n) { READ_CALL(syscall(SYS_read, fd, p, n)) }
ssize_t pread(int fd, void* p, size_t n, off_t off) { READ_CALL(syscall(SYS_pread64, fd, p, n, off)) }
ssize_t pread64(int fd, void* p, size_t n, off64_t off) { READ_CALL(syscall(SYS_pread64, fd, p, n, off)) }
ssize_t readv(int fd, const struct iovec* v, int n) { READ_CALL(syscall(SYS_readv, fd, v, n)) }

/* A file's mode or owner changed: no step, but a call that may fail. */
static int modeFails(int dirfd, const char* path, int fd) {
    if (!failAction || !tracking()) return 0;
    char abs[PATH_MAX];
    if (path) absolutePath(dirfd, path, abs);
    else if (fd >= 0 && fd < MAX_FDS && fdPath[fd]) snprintf(abs, sizeof abs, "%s", fdPath[fd]);
    else pathOfFd(fd, abs);
    if (!counted(abs)) return 0;
    pthread_mutex_lock(&lock);
    const int err = otherFails("chmod", abs);
    pthread_mutex_unlock(&lock);
    return err;
}
#define MODE_CALL(dirfd, path, fd, expr) \
    const int err = modeFails(dirfd, path, fd); \
    if (err) {                                \
        errno = err;                          \
        return -1;                            \
    }                                         \
    return (int)(expr);
int chmod(const char* p, mode_t m) { MODE_CALL(AT_FDCWD, p, -1, syscall(SYS_fchmodat, AT_FDCWD, p, m)) }
int fchmod(int fd, mode_t m) { MODE_CALL(AT_FDCWD, NULL, fd, syscall(SYS_fchmod, fd, m)) }
int fchmodat(int d, const char* p, mode_t m, int flags) {
    NEXT(fchmodat);
    MODE_CALL(d, p, -1, ((int (*)(int, const char*, mode_t, int))next_fchmodat)(d, p, m, flags))
}
int chown(const char* p, uid_t u, gid_t g) { MODE_CALL(AT_FDCWD, p, -1, syscall(SYS_fchownat, AT_FDCWD, p, u, g, 0)) }
int lchown(const char* p, uid_t u, gid_t g) {
    MODE_CALL(AT_FDCWD, p, -1, syscall(SYS_fchownat, AT_FDCWD, p, u, g, AT_SYMLINK_NOFOLLOW))
}
int fchown(int fd, uid_t u, gid_t g) { MODE_CALL(AT_FDCWD, NULL, fd, syscall(SYS_fchown, fd, u, g)) }
int fchownat(int d, const char* p, uid_t u, gid_t g, int flags) {
    MODE_CALL(d, p, -1, syscall(SYS_fchownat, d, p, u, g, flags))
}

int ftruncate(int fd, off_t length) {
    if (!isTracked(fd)) return (int)syscall(SYS_ftruncate, fd, length);
    pthread_mutex_lock(&lock);
    const int err = failsNow("ftruncate", fdPath[fd]);
    if (err) {
        pthread_mutex_unlock(&lock);
        errno = err;
        return -1;
    }
    beforeContentChange(fd);
    const int r = (int)syscall(SYS_ftruncate, fd, length);
    const int saved = errno;
    if (r == 0) stepMade("ftruncate", fdPath[fd]);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return r;
}
int ftruncate64(int fd, off64_t length) { return ftruncate(fd, (off_t)length); }

/* Calls on one or two paths: counted when a path is counted. `losing`: 1
 * when the first path loses its name, 2 when the second may (renamed over),
 * 4 when the first path's file moves to the second (a rename: it keeps its
 * unflushed data under the new name). */
static int pathCall(const char* call, int dirfd1, const char* p1, int dirfd2, const char* p2, long (*run)(void*),
                    void* args, int made, int losing) {
    if (!tracking()) return (int)run(args);
    char a1[PATH_MAX], a2[PATH_MAX] = "";
    absolutePath(dirfd1, p1, a1);
    if (p2) absolutePath(dirfd2, p2, a2);
    const int isCounted = counted(a1) || (p2 && counted(a2));
    pthread_mutex_lock(&lock);
    char both[PATH_MAX * 2 + 4];
    if (p2) snprintf(both, sizeof both, "%s -> %s", a1, a2);
    else snprintf(both, sizeof both, "%s", a1);
    if (isCounted) {
        const int err = failsNow(call, both);
        if (err) {
            pthread_mutex_unlock(&lock);
            errno = err;
            return -1;
        }
        /* What the names held before, for a power cut. */
        if (counted(a1) && (losing & 1)) beforeNameChange(a1, 1);
        if (counted(a1) && (made || (losing & 4))) beforeNameChange(a1, 0);
        if (p2 && counted(a2)) beforeNameChange(a2, losing & 2);
    }
    /* A regular file renamed over an existing regular file: journaled after
     * the rename (some file systems flush its data with it). */
    struct stat moved, over;
    const int overExisting = isCounted && powerFd >= 0 && (losing & 4) && p2 && lstat(a1, &moved) == 0 &&
                             S_ISREG(moved.st_mode) && lstat(a2, &over) == 0 && S_ISREG(over.st_mode) &&
                             !(moved.st_dev == over.st_dev && moved.st_ino == over.st_ino);
    const int r = (int)run(args);
    const int saved = errno;
    if (r == 0) {
        if (overExisting) {
            journal("R %lu:%lu", (unsigned long)moved.st_dev, (unsigned long)moved.st_ino);
            clearPending(&moved);
        }
        if (isCounted) stepMade(call, both);
        else outside(call, p2 ? a2 : a1);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return r;
}

struct Args {
    int d1, d2;
    const char *p1, *p2;
    unsigned flags;
    mode_t mode;
};
static long runRename(void* v) {
    struct Args* a = v;
    return syscall(SYS_renameat2, a->d1, a->p1, a->d2, a->p2, a->flags);
}
static long runUnlink(void* v) {
    struct Args* a = v;
    return syscall(SYS_unlinkat, a->d1, a->p1, (int)a->flags);
}
static long runMkdir(void* v) {
    struct Args* a = v;
    return syscall(SYS_mkdirat, a->d1, a->p1, a->mode);
}
static long runLink(void* v) {
    struct Args* a = v;
    return syscall(SYS_linkat, a->d1, a->p1, a->d2, a->p2, (int)a->flags);
}
static long runSymlink(void* v) {
    struct Args* a = v;
    return syscall(SYS_symlinkat, a->p1, a->d2, a->p2);
}

int rename(const char* from, const char* to) {
    struct Args a = {AT_FDCWD, AT_FDCWD, from, to, 0, 0};
    return pathCall("rename", AT_FDCWD, from, AT_FDCWD, to, runRename, &a, 0, 4 | 2);
}
int renameat(int d1, const char* from, int d2, const char* to) {
    struct Args a = {d1, d2, from, to, 0, 0};
    return pathCall("rename", d1, from, d2, to, runRename, &a, 0, 4 | 2);
}
int renameat2(int d1, const char* from, int d2, const char* to, unsigned flags) {
    struct Args a = {d1, d2, from, to, flags, 0};
    return pathCall("rename", d1, from, d2, to, runRename, &a, 0, 4 | 2);
}
int unlink(const char* path) {
    struct Args a = {AT_FDCWD, 0, path, NULL, 0, 0};
    return pathCall("unlink", AT_FDCWD, path, 0, NULL, runUnlink, &a, 0, 1);
}
int unlinkat(int d, const char* path, int flags) {
    struct Args a = {d, 0, path, NULL, (unsigned)flags, 0};
    return pathCall((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", d, path, 0, NULL, runUnlink, &a, 0, 1);
}
int rmdir(const char* path) {
    struct Args a = {AT_FDCWD, 0, path, NULL, AT_REMOVEDIR, 0};
    return pathCall("rmdir", AT_FDCWD, path, 0, NULL, runUnlink, &a, 0, 1);
}
int remove(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return rmdir(path);
    return unlink(path);
}
int mkdir(const char* path, mode_t mode) {
    struct Args a = {AT_FDCWD, 0, path, NULL, 0, mode};
    return pathCall("mkdir", AT_FDCWD, path, 0, NULL, runMkdir, &a, 1, 0);
}
int mkdirat(int d, const char* path, mode_t mode) {
    struct Args a = {d, 0, path, NULL, 0, mode};
    return pathCall("mkdir", d, path, 0, NULL, runMkdir, &a, 1, 0);
}
int link(const char* from, const char* to) {
    struct Args a = {AT_FDCWD, AT_FDCWD, from, to, 0, 0};
    return pathCall("link", AT_FDCWD, from, AT_FDCWD, to, runLink, &a, 0, 0);
}
int linkat(int d1, const char* from, int d2, const char* to, int flags) {
    struct Args a = {d1, d2, from, to, (unsigned)flags, 0};
    return pathCall("link", d1, from, d2, to, runLink, &a, 0, 0);
}
int symlink(const char* target, const char* to) {
    struct Args a = {AT_FDCWD, AT_FDCWD, target, to, 0, 0};
    return pathCall("symlink", AT_FDCWD, to, AT_FDCWD, NULL, runSymlink, &a, 1, 0);
}

/* Statements sent to a database server (libpq). The library's own functions
 * are found behind this one; a program without the library never calls these. */
static void statementSent(const char* text) {
    if (!tracking()) return;
    char shown[96];
    size_t n = 0;
    for (const char* p = text ? text : "?"; *p && n + 1 < sizeof shown; ++p)
        shown[n++] = (*p == '\n' || *p == '\r' || *p == '\t') ? ' ' : *p;
    shown[n] = 0;
    pthread_mutex_lock(&lock);
    stepMade("pgsend", shown);
    pthread_mutex_unlock(&lock);
}
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef unsigned int Oid;

/* In the fail mode, a statement whose step is the one to fail (or one a
 * lasting failure reaches) is not sent: true, and the caller answers as the
 * library does when a statement fails. */
static int statementFails(const char* text) {
    if (!failAction || !tracking()) return 0;
    char shown[96];
    size_t n = 0;
    for (const char* p = text ? text : "?"; *p && n + 1 < sizeof shown; ++p)
        shown[n++] = (*p == '\n' || *p == '\r' || *p == '\t') ? ' ' : *p;
    shown[n] = 0;
    pthread_mutex_lock(&lock);
    const int err = failsNow("pgsend", shown);
    pthread_mutex_unlock(&lock);
    return err != 0;
}
/* A failed result, as the library makes one (its status PGRES_FATAL_ERROR). */
static PGresult* failedResult(PGconn* c) {
    static void* make;
    if (!make) make = dlsym(RTLD_NEXT, "PQmakeEmptyPGresult");
    return make ? ((PGresult * (*)(PGconn*, int)) make)(c, 7) : NULL;
}

/* Prepared statements by connection and name, so that a step names the
 * statement it runs (the last 256 prepared). */
#define MAX_PREPARED 256
static struct {
    const PGconn* conn;
    char name[32];
    char text[96];
} prepared[MAX_PREPARED];
static int preparedNext;

static void rememberPrepared(const PGconn* c, const char* name, const char* text) {
    if (!name || !text) return;
    pthread_mutex_lock(&lock);
    const int i = preparedNext++ % MAX_PREPARED;
    prepared[i].conn = c;
    snprintf(prepared[i].name, sizeof prepared[i].name, "%s", name);
    snprintf(prepared[i].text, sizeof prepared[i].text, "%s", text);
    pthread_mutex_unlock(&lock);
}

static const char* preparedText(const PGconn* c, const char* name) {
    if (!name) return "?";
    const char* found = name;
    pthread_mutex_lock(&lock);
    for (int n = 0; n < MAX_PREPARED && n < preparedNext; ++n) {
        const int i = (preparedNext - 1 - n) % MAX_PREPARED;
        if (prepared[i].conn == c && !strcmp(prepared[i].name, name)) {
            found = prepared[i].text;
            break;
        }
    }
    pthread_mutex_unlock(&lock);
    return found;
}

PGresult* PQexec(PGconn* c, const char* q) {
    if (statementFails(q)) return failedResult(c);
    NEXT(PQexec);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*)) next_PQexec)(c, q);
    statementSent(q);
    return r;
}
PGresult* PQexecParams(PGconn* c, const char* q, int n, const Oid* t, const char* const* v, const int* l,
                       const int* f, int rf) {
    if (statementFails(q)) return failedResult(c);
    NEXT(PQexecParams);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                                   const int*, int)) next_PQexecParams)(c, q, n, t, v, l, f, rf);
    statementSent(q);
    return r;
}
PGresult* PQexecPrepared(PGconn* c, const char* s, int n, const char* const* v, const int* l, const int* f, int rf) {
    if (statementFails(preparedText(c, s))) return failedResult(c);
    NEXT(PQexecPrepared);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int))
                       next_PQexecPrepared)(c, s, n, v, l, f, rf);
    statementSent(preparedText(c, s));
    return r;
}
PGresult* PQprepare(PGconn* c, const char* s, const char* q, int n, const Oid* t) {
    if (statementFails(q)) return failedResult(c);
    NEXT(PQprepare);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*, const char*, int, const Oid*)) next_PQprepare)(c, s, q, n, t);
    rememberPrepared(c, s, q);
    statementSent(q);
    return r;
}
int PQsendQuery(PGconn* c, const char* q) {
    if (statementFails(q)) return 0;
    NEXT(PQsendQuery);
    const int r = ((int (*)(PGconn*, const char*))next_PQsendQuery)(c, q);
    if (r) statementSent(q);
    return r;
}
int PQsendQueryParams(PGconn* c, const char* q, int n, const Oid* t, const char* const* v, const int* l, const int* f,
                      int rf) {
    if (statementFails(q)) return 0;
    NEXT(PQsendQueryParams);
    const int r = ((int (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int))
                       next_PQsendQueryParams)(c, q, n, t, v, l, f, rf);
    if (r) statementSent(q);
    return r;
}
int PQsendPrepare(PGconn* c, const char* s, const char* q, int n, const Oid* t) {
    if (statementFails(q)) return 0;
    NEXT(PQsendPrepare);
    const int r = ((int (*)(PGconn*, const char*, const char*, int, const Oid*))next_PQsendPrepare)(c, s, q, n, t);
    if (r) {
        rememberPrepared(c, s, q);
        statementSent(q);
    }
    return r;
}
int PQsendQueryPrepared(PGconn* c, const char* s, int n, const char* const* v, const int* l, const int* f, int rf) {
    if (statementFails(preparedText(c, s))) return 0;
    NEXT(PQsendQueryPrepared);
    const int r = ((int (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int))
                       next_PQsendQueryPrepared)(c, s, n, v, l, f, rf);
    if (r) statementSent(preparedText(c, s));
    return r;
}

/* Files opened with stdio for writing: by a counted program the program under
 * test started (the transfer programs write what they receive so), made and
 * closed; by the program itself (a std::ofstream opens so too), made, and each
 * stdio call that moved the file's offset (its buffer went to the file) is a
 * write. */
#define MAX_STREAMS 64
static FILE* streams[MAX_STREAMS];
static char* streamPath[MAX_STREAMS];

static FILE* doFopen(const char* real, const char* path, const char* mode) {
    FILE* (*next)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, real);
    if (!next) {
        errno = ENOSYS;
        return NULL;
    }
    const int writing = strpbrk(mode, "wa+") != NULL;
    if (!tracking() || !writing) return next(path, mode);
    char abs[PATH_MAX];
    absolutePath(AT_FDCWD, path, abs);
    if (!counted(abs)) {
        FILE* f = next(path, mode);
        if (f) outside("open", abs);
        return f;
    }
    pthread_mutex_lock(&lock);
    struct stat st;
    st.st_size = 0;
    const int existed = stat(path, &st) == 0;
    const int truncating = !countedChild && existed && mode[0] == 'w' && st.st_size > 0;
    const char* call = !existed ? "create" : truncating ? "truncate" : NULL;
    const int err = call ? failsNow(call, abs) : 0;
    if (err) {
        pthread_mutex_unlock(&lock);
        errno = err;
        return NULL;
    }
    if (!existed) beforeNameChange(abs, 0);
    if (truncating && powerFd >= 0) {
        const int r = (int)syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC, 0);
        if (r >= 0) {
            beforeContentChange(r);
            syscall(SYS_close, r);
        }
    }
    FILE* f = next(path, mode);
    const int saved = errno;
    if (f) {
        if (countedChild) {
            for (int i = 0; i < MAX_STREAMS; ++i)
                if (!streams[i]) {
                    streams[i] = f;
                    streamPath[i] = strdup(abs);
                    break;
                }
        } else {
            trackOpen(fileno(f), abs, 0);
        }
        if (!existed) fileMade(fileno(f));
        if (call && (countedChild ? !existed : 1)) stepMade(call, abs);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return f;
}
FILE* fopen(const char* path, const char* mode) { return doFopen("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return doFopen("fopen64", path, mode); }

/* The program's own stdio calls on a counted file: a step when the file's
 * offset moved (the stream's buffer was written). */
static int ownStream(FILE* f) {
    if (countedChild || !f || !tracking()) return -1;
    const int fd = fileno(f);
    return isTracked(fd) ? fd : -1;
}
static off_t offsetOf(int fd) { return (off_t)syscall(SYS_lseek, fd, 0, SEEK_CUR); }
#define STDIO_CALL(call, type, invoke)                   \
    const int fd = ownStream(f);                         \
    if (fd < 0) return invoke;                           \
    pthread_mutex_lock(&lock);                           \
    beforeContentChange(fd);                             \
    const off_t before = offsetOf(fd);                   \
    const type r = invoke;                               \
    const int saved = errno;                             \
    if (offsetOf(fd) != before) stepMade(call, fdPath[fd]); \
    pthread_mutex_unlock(&lock);                         \
    errno = saved;                                       \
    return r;

size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
    NEXT(fwrite);
    STDIO_CALL("fwrite", size_t, ((size_t(*)(const void*, size_t, size_t, FILE*))next_fwrite)(p, size, n, f))
}
int fputs(const char* s, FILE* f) {
    NEXT(fputs);
    STDIO_CALL("fwrite", int, ((int (*)(const char*, FILE*))next_fputs)(s, f))
}
int fputc(int c, FILE* f) {
    NEXT(fputc);
    STDIO_CALL("fwrite", int, ((int (*)(int, FILE*))next_fputc)(c, f))
}
int vfprintf(FILE* f, const char* format, va_list ap) {
    NEXT(vfprintf);
    STDIO_CALL("fwrite", int, ((int (*)(FILE*, const char*, va_list))next_vfprintf)(f, format, ap))
}
int fprintf(FILE* f, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const int r = vfprintf(f, format, ap);
    va_end(ap);
    return r;
}
int fflush(FILE* f) {
    NEXT(fflush);
    STDIO_CALL("fflush", int, ((int (*)(FILE*))next_fflush)(f))
}

int fclose(FILE* f) {
    int (*next)(FILE*) = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    if (!next) return EOF;
    const int own = ownStream(f);
    if (own >= 0) {
        /* What the buffer still holds goes to the file first: a step of its own. */
        pthread_mutex_lock(&lock);
        beforeContentChange(own);
        const off_t before = offsetOf(own);
        int (*flush)(FILE*) = (int (*)(FILE*))dlsym(RTLD_NEXT, "fflush");
        if (flush) flush(f);
        if (offsetOf(own) != before) stepMade("fclose", fdPath[own]);
        free(fdPath[own]);
        fdPath[own] = NULL;
        pthread_mutex_unlock(&lock);
        return next(f);
    }
    if (!countedChild && f && tracking()) {
        /* A stream on a descriptor no longer counted: its descriptor is forgotten with it. */
        const int fd = fileno(f);
        if (fd >= 0 && fd < MAX_FDS && fdPath[fd]) {
            free(fdPath[fd]);
            fdPath[fd] = NULL;
        }
    }
    char* path = NULL;
    if (countedChild && f) {
        pthread_mutex_lock(&lock);
        for (int i = 0; i < MAX_STREAMS; ++i)
            if (streams[i] == f) {
                streams[i] = NULL;
                path = streamPath[i];
                streamPath[i] = NULL;
            }
        pthread_mutex_unlock(&lock);
    }
    const int r = next(f);
    const int saved = errno;
    if (path) {
        pthread_mutex_lock(&lock);
        /* The size it was closed with: "fclose[N]". */
        struct stat st;
        char call[48];
        snprintf(call, sizeof call, "fclose[%ld]", stat(path, &st) == 0 ? (long)st.st_size : -1L);
        stepMade(call, path);
        pthread_mutex_unlock(&lock);
        free(path);
    }
    errno = saved;
    return r;
}
