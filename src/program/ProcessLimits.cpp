#include "program/ProcessLimits.h"

#include <algorithm>
#include <string>

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace program {

namespace {

// Raises the soft limit of `which` to its hard one; the limit as it stands
// then.
rlimit RaiseToHard(int which) {
    rlimit limit{};
    if (::getrlimit(which, &limit) != 0) {
        return {RLIM_INFINITY, RLIM_INFINITY};
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(which, &raised) == 0) {
            limit = raised;
        }
    }
    return limit;
}

long Value(rlim_t v) {
    return v == RLIM_INFINITY ? -1L : static_cast<long>(v);
}

} // namespace

int DecoderThreadsFor(long limit, long othersNow) {
    if (limit < 0) {
        return 0;
    }
    const long room = limit - std::max(othersNow, 0L) - kThreadsBesideDecoding;
    return static_cast<int>(std::clamp<long>(room, 1, kMostDecoderThreads));
}

long UserTasks(unsigned uid) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return -1;
    }
    long count = 0;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') {
            continue;
        }
        const std::string dir = std::string("/proc/") + e->d_name;
        struct stat info {};
        if (::stat(dir.c_str(), &info) != 0 || info.st_uid != uid) {
            continue;
        }
        if (DIR* task = ::opendir((dir + "/task").c_str())) {
            while (const dirent* t = ::readdir(task)) {
                count += t->d_name[0] != '.';
            }
            ::closedir(task);
        }
    }
    ::closedir(proc);
    // This process has a thread at least: none counted is none that could
    // be (no descriptor left to look with).
    return count > 0 ? count : -1;
}

ProcessBounds BoundProcess() {
    ProcessBounds bounds;
    // A sanitizer's own allocator stands in for glibc's; its mallopt does
    // nothing and says so (0).
    bounds.arenasBounded = ::mallopt(M_ARENA_MAX, kMallocArenas) == 1;

    const rlimit files = RaiseToHard(RLIMIT_NOFILE);
    bounds.openFilesSoft = Value(files.rlim_cur);
    bounds.openFilesHard = Value(files.rlim_max);

    // The system's administrator is not held to the bound on threads.
    const rlimit threads = RaiseToHard(RLIMIT_NPROC);
    if (::geteuid() != 0 && threads.rlim_cur != RLIM_INFINITY) {
        // This thread is the only one of ours yet.
        const long others = UserTasks(::getuid()) - 1;
        bounds.decoderThreads = DecoderThreadsFor(Value(threads.rlim_cur), others);
    }
    return bounds;
}

} // namespace program
