/* The step counter of the sweeps, preloaded into the program under test.
 *
 * A step is one durable effect on a file under the folders the test names:
 * a file created, a run of writes to one descriptor (ended by any other
 * effect, a write to another descriptor, a flush, a truncation or the
 * descriptor's close), a truncation, a rename, a link, a removal, a folder
 * made or removed. Each step is appended to a log as "<k> <call> <path>".
 *
 * Settings (environment, read once when the library loads; LD_PRELOAD is then
 * taken out of the environment so that programs this one starts are not
 * counted):
 *   QM_SWEEP_ROOTS   folders whose files are counted, separated by ':'
 *   QM_SWEEP_LOG     the step log (appended; outside those folders)
 *   QM_SWEEP_AT      the step after which the program stops (0: none)
 *   QM_SWEEP_ACTION  "kill": SIGKILL on itself after that step;
 *                    "hold": writes one byte to the descriptor QM_SWEEP_HELD
 *                    names and waits for one byte on QM_SWEEP_GO (or its end)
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
 * the bytes it held), and at the
 * step k the kill ends the program under test with all its group (the
 * transfer program and the line it talks over), the hold holds the one that
 * made the step. Other programs it starts load the library but count nothing.
 */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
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
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#define MAX_ROOTS 8
#define MAX_FDS 4096

static char roots[MAX_ROOTS][PATH_MAX];
static int rootCount;
static int logFd = -1;
static long stopAt;
static int holdAction;
static int heldFd = -1, goFd = -1;
static long steps;
static int pendingFd = -1;       /* the descriptor whose run of writes is open */
static char* fdPath[MAX_FDS];    /* counted descriptors: their path */
static pthread_mutex_t lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
static int ready;
static long* sharedSteps;        /* the counter shared with counted programs it starts (or NULL) */
static int countedChild;         /* this is one of those programs */
static int killGroup;            /* the kill ends the program under test's whole group */
static pid_t topPid;             /* the program under test */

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

static int ignoredOutside(const char* abs) {
    return !strncmp(abs, "/dev/", 5) || !strncmp(abs, "/proc/", 6) || !strncmp(abs, "/sys/", 5);
}

/* One step made: logged, then the program stops there when told to. */
static void stepMade(const char* call, const char* path) {
    if (sharedSteps) steps = __atomic_add_fetch(sharedSteps, 1, __ATOMIC_SEQ_CST);
    else ++steps;
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "%ld %s %s\n", steps, call, path);
    logLine(line);
    if (stopAt > 0 && steps == stopAt) {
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
}

static void endPendingRun(void) {
    if (pendingFd < 0) return;
    const int fd = pendingFd;
    pendingFd = -1;
    stepMade("write", fdPath[fd] ? fdPath[fd] : "?");
}

static void outside(const char* call, const char* abs) {
    if (ignoredOutside(abs)) return;
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "outside %s %s\n", call, abs);
    logLine(line);
}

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
    const char* l = getenv("QM_SWEEP_LOG");
    if (l) logFd = (int)syscall(SYS_openat, AT_FDCWD, l, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char* at = getenv("QM_SWEEP_AT");
    stopAt = at ? atol(at) : 0;
    const char* action = getenv("QM_SWEEP_ACTION");
    holdAction = action && !strcmp(action, "hold");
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
            rootCount = 0;  /* counts nothing */
        }
        unsetenv("QM_SWEEP_COUNTER");
        unsetenv("QM_SWEEP_CHILDREN");
    }
    unsetenv("LD_PRELOAD");
    ready = 1;
}

static int tracking(void) { return ready && rootCount > 0; }

static void trackOpen(int fd, const char* abs) {
    if (fd < 0 || fd >= MAX_FDS) return;
    free(fdPath[fd]);
    fdPath[fd] = strdup(abs);
}

/* open, open64, openat, openat64, creat */
static int doOpen(int dirfd, const char* path, int flags, mode_t mode) {
    const int writing = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC));
    if (!tracking() || !writing) return (int)syscall(SYS_openat, dirfd, path, flags, mode);
    char abs[PATH_MAX];
    absolutePath(dirfd, path, abs);
    pthread_mutex_lock(&lock);
    int fd;
    if (underRoots(abs)) {
        struct stat st;
        st.st_size = 0;
        const int found = fstatat(dirfd, path, &st, 0) == 0;
        const int existed = (flags & O_CREAT) ? found : 1;
        const int truncating = (flags & O_TRUNC) && existed && (flags & O_ACCMODE) != O_RDONLY && st.st_size > 0;
        if ((flags & O_CREAT) || truncating) endPendingRun();
        fd = (int)syscall(SYS_openat, dirfd, path, flags, mode);
        const int saved = errno;
        if (fd >= 0) {
            trackOpen(fd, abs);
            if (!existed) stepMade("create", abs);
            else if (truncating) stepMade("truncate", abs);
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

/* A write to a counted descriptor opens (or goes on with) its run. */
static void beforeWrite(int fd) {
    if (!tracking() || fd < 0 || fd >= MAX_FDS || !fdPath[fd]) return;
    pthread_mutex_lock(&lock);
    if (pendingFd != fd) endPendingRun();
    pendingFd = fd;
    pthread_mutex_unlock(&lock);
}

ssize_t write(int fd, const void* p, size_t n) {
    beforeWrite(fd);
    return syscall(SYS_write, fd, p, n);
}
ssize_t pwrite(int fd, const void* p, size_t n, off_t off) {
    beforeWrite(fd);
    return syscall(SYS_pwrite64, fd, p, n, off);
}
ssize_t pwrite64(int fd, const void* p, size_t n, off64_t off) {
    beforeWrite(fd);
    return syscall(SYS_pwrite64, fd, p, n, off);
}
ssize_t writev(int fd, const struct iovec* v, int n) {
    beforeWrite(fd);
    return syscall(SYS_writev, fd, v, n);
}

/* A flush or a close ends the descriptor's run of writes. */
static void endRunOf(int fd, int forget) {
    if (!tracking() || fd < 0 || fd >= MAX_FDS) return;
    pthread_mutex_lock(&lock);
    if (pendingFd == fd) endPendingRun();
    if (forget && fdPath[fd]) {
        free(fdPath[fd]);
        fdPath[fd] = NULL;
    }
    pthread_mutex_unlock(&lock);
}

int fsync(int fd) {
    endRunOf(fd, 0);
    return (int)syscall(SYS_fsync, fd);
}
int fdatasync(int fd) {
    endRunOf(fd, 0);
    return (int)syscall(SYS_fdatasync, fd);
}
int close(int fd) {
    endRunOf(fd, 1);
    return (int)syscall(SYS_close, fd);
}

int ftruncate(int fd, off_t length) {
    if (!tracking() || fd < 0 || fd >= MAX_FDS || !fdPath[fd]) return (int)syscall(SYS_ftruncate, fd, length);
    pthread_mutex_lock(&lock);
    endPendingRun();
    const int r = (int)syscall(SYS_ftruncate, fd, length);
    const int saved = errno;
    if (r == 0) stepMade("ftruncate", fdPath[fd]);
    pthread_mutex_unlock(&lock);
    errno = saved;
    return r;
}
int ftruncate64(int fd, off64_t length) { return ftruncate(fd, (off_t)length); }

/* Calls on one or two paths: counted when a path lies under the roots. */
static int pathCall(const char* call, int dirfd1, const char* p1, int dirfd2, const char* p2, long (*run)(void*),
                    void* args) {
    if (!tracking()) return (int)run(args);
    char a1[PATH_MAX], a2[PATH_MAX] = "";
    absolutePath(dirfd1, p1, a1);
    if (p2) absolutePath(dirfd2, p2, a2);
    const int counted = underRoots(a1) || (p2 && underRoots(a2));
    pthread_mutex_lock(&lock);
    if (counted) endPendingRun();
    const int r = (int)run(args);
    const int saved = errno;
    if (r == 0) {
        if (counted) {
            char both[PATH_MAX * 2 + 4];
            if (p2) snprintf(both, sizeof both, "%s -> %s", a1, a2);
            else snprintf(both, sizeof both, "%s", a1);
            stepMade(call, both);
        } else {
            outside(call, p2 ? a2 : a1);
        }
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
    return pathCall("rename", AT_FDCWD, from, AT_FDCWD, to, runRename, &a);
}
int renameat(int d1, const char* from, int d2, const char* to) {
    struct Args a = {d1, d2, from, to, 0, 0};
    return pathCall("rename", d1, from, d2, to, runRename, &a);
}
int renameat2(int d1, const char* from, int d2, const char* to, unsigned flags) {
    struct Args a = {d1, d2, from, to, flags, 0};
    return pathCall("rename", d1, from, d2, to, runRename, &a);
}
int unlink(const char* path) {
    struct Args a = {AT_FDCWD, 0, path, NULL, 0, 0};
    return pathCall("unlink", AT_FDCWD, path, 0, NULL, runUnlink, &a);
}
int unlinkat(int d, const char* path, int flags) {
    struct Args a = {d, 0, path, NULL, (unsigned)flags, 0};
    return pathCall((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", d, path, 0, NULL, runUnlink, &a);
}
int rmdir(const char* path) {
    struct Args a = {AT_FDCWD, 0, path, NULL, AT_REMOVEDIR, 0};
    return pathCall("rmdir", AT_FDCWD, path, 0, NULL, runUnlink, &a);
}
int remove(const char* path) {
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) return rmdir(path);
    return unlink(path);
}
int mkdir(const char* path, mode_t mode) {
    struct Args a = {AT_FDCWD, 0, path, NULL, 0, mode};
    return pathCall("mkdir", AT_FDCWD, path, 0, NULL, runMkdir, &a);
}
int mkdirat(int d, const char* path, mode_t mode) {
    struct Args a = {d, 0, path, NULL, 0, mode};
    return pathCall("mkdir", d, path, 0, NULL, runMkdir, &a);
}
int link(const char* from, const char* to) {
    struct Args a = {AT_FDCWD, AT_FDCWD, from, to, 0, 0};
    return pathCall("link", AT_FDCWD, from, AT_FDCWD, to, runLink, &a);
}
int linkat(int d1, const char* from, int d2, const char* to, int flags) {
    struct Args a = {d1, d2, from, to, (unsigned)flags, 0};
    return pathCall("link", d1, from, d2, to, runLink, &a);
}
int symlink(const char* target, const char* to) {
    struct Args a = {AT_FDCWD, AT_FDCWD, target, to, 0, 0};
    return pathCall("symlink", AT_FDCWD, to, AT_FDCWD, NULL, runSymlink, &a);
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
    endPendingRun();
    stepMade("pgsend", shown);
    pthread_mutex_unlock(&lock);
}

#define NEXT(name) static void* next_##name; if (!next_##name) next_##name = dlsym(RTLD_NEXT, #name)

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
typedef unsigned int Oid;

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
    NEXT(PQexec);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*)) next_PQexec)(c, q);
    statementSent(q);
    return r;
}
PGresult* PQexecParams(PGconn* c, const char* q, int n, const Oid* t, const char* const* v, const int* l,
                       const int* f, int rf) {
    NEXT(PQexecParams);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*,
                                   const int*, int)) next_PQexecParams)(c, q, n, t, v, l, f, rf);
    statementSent(q);
    return r;
}
PGresult* PQexecPrepared(PGconn* c, const char* s, int n, const char* const* v, const int* l, const int* f, int rf) {
    NEXT(PQexecPrepared);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int))
                       next_PQexecPrepared)(c, s, n, v, l, f, rf);
    statementSent(preparedText(c, s));
    return r;
}
PGresult* PQprepare(PGconn* c, const char* s, const char* q, int n, const Oid* t) {
    NEXT(PQprepare);
    PGresult* r = ((PGresult * (*)(PGconn*, const char*, const char*, int, const Oid*)) next_PQprepare)(c, s, q, n, t);
    rememberPrepared(c, s, q);
    statementSent(q);
    return r;
}
int PQsendQuery(PGconn* c, const char* q) {
    NEXT(PQsendQuery);
    const int r = ((int (*)(PGconn*, const char*))next_PQsendQuery)(c, q);
    if (r) statementSent(q);
    return r;
}
int PQsendQueryParams(PGconn* c, const char* q, int n, const Oid* t, const char* const* v, const int* l, const int* f,
                      int rf) {
    NEXT(PQsendQueryParams);
    const int r = ((int (*)(PGconn*, const char*, int, const Oid*, const char* const*, const int*, const int*, int))
                       next_PQsendQueryParams)(c, q, n, t, v, l, f, rf);
    if (r) statementSent(q);
    return r;
}
int PQsendPrepare(PGconn* c, const char* s, const char* q, int n, const Oid* t) {
    NEXT(PQsendPrepare);
    const int r = ((int (*)(PGconn*, const char*, const char*, int, const Oid*))next_PQsendPrepare)(c, s, q, n, t);
    if (r) {
        rememberPrepared(c, s, q);
        statementSent(q);
    }
    return r;
}
int PQsendQueryPrepared(PGconn* c, const char* s, int n, const char* const* v, const int* l, const int* f, int rf) {
    NEXT(PQsendQueryPrepared);
    const int r = ((int (*)(PGconn*, const char*, int, const char* const*, const int*, const int*, int))
                       next_PQsendQueryPrepared)(c, s, n, v, l, f, rf);
    if (r) statementSent(preparedText(c, s));
    return r;
}

/* Files a counted program the program under test started opens with stdio
 * (the transfer programs write what they receive so): made, and closed. */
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
    if (!tracking() || !countedChild || !writing) return next(path, mode);
    char abs[PATH_MAX];
    absolutePath(AT_FDCWD, path, abs);
    if (!underRoots(abs)) {
        FILE* f = next(path, mode);
        if (f) outside("open", abs);
        return f;
    }
    pthread_mutex_lock(&lock);
    struct stat st;
    const int existed = stat(path, &st) == 0;
    endPendingRun();
    FILE* f = next(path, mode);
    const int saved = errno;
    if (f) {
        for (int i = 0; i < MAX_STREAMS; ++i)
            if (!streams[i]) {
                streams[i] = f;
                streamPath[i] = strdup(abs);
                break;
            }
        if (!existed) stepMade("create", abs);
    }
    pthread_mutex_unlock(&lock);
    errno = saved;
    return f;
}
FILE* fopen(const char* path, const char* mode) { return doFopen("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return doFopen("fopen64", path, mode); }

int fclose(FILE* f) {
    int (*next)(FILE*) = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    if (!next) return EOF;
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
        endPendingRun();
        stepMade(call, path);
        pthread_mutex_unlock(&lock);
        free(path);
    }
    errno = saved;
    return r;
}
