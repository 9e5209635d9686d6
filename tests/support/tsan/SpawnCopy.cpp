// Linked into the test programs of the ThreadSanitizer build only.
//
// Qt starts a QProcess child with clone(CLONE_VM | CLONE_VFORK): the child
// runs in the parent's memory, on the thread state ThreadSanitizer keeps for
// the thread that started it, and what the child does there before its exec
// leaves that state broken: from then on TSan misses that thread's mutex
// operations and reports races on data every side reads and writes under a
// lock. The tests start helpers that way (ffprobe, localedef, the stalling
// mount), and so does the player's look at OpenGL (GlProbe.cpp, through
// posix_spawn). Here the child gets a copy of the memory instead, as fork
// gives it, which costs the tests nothing.
#include <dlfcn.h>
#include <sched.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
    va_list rest;
    va_start(rest, arg);
    void* parentTid = va_arg(rest, void*);
    void* tls = va_arg(rest, void*);
    void* childTid = va_arg(rest, void*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto real = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) != 0 && (flags & CLONE_VFORK) != 0) {
        flags &= ~(CLONE_VM | CLONE_VFORK);
    }
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
