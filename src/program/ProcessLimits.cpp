#include "program/ProcessLimits.h"

#include <malloc.h>
#include <sys/resource.h>

namespace program {

ProcessBounds BoundProcess() {
    ProcessBounds bounds;
    // A sanitizer's own allocator stands in for glibc's; its mallopt does
    // nothing and says so (0).
    bounds.arenasBounded = ::mallopt(M_ARENA_MAX, kMallocArenas) == 1;

    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        if (files.rlim_cur < files.rlim_max) {
            rlimit raised = files;
            raised.rlim_cur = files.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
                files = raised;
            }
        }
        const auto value = [](rlim_t v) { return v == RLIM_INFINITY ? -1L : static_cast<long>(v); };
        bounds.openFilesSoft = value(files.rlim_cur);
        bounds.openFilesHard = value(files.rlim_max);
    }
    return bounds;
}

} // namespace program
