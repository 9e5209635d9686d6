#pragma once

#include <QByteArray>

// Whether somebody holds a file open for writing, as the kernel knows it: a
// read lease is refused while any writer has the file open. The lease is
// taken and given back at once, so a writer's open waits for it no longer
// than that; a writer that opens in between breaks it, and the signal the
// break sends (SIGIO) is ignored unless somebody handles it, so that it
// never ends the process. Any thread.
namespace forms {

enum class WriteHold {
    Free,    // nobody writes it
    Held,    // a writer has it open
    Unknown, // no lease here: another owner's file without CAP_LEASE, a
             // network file system, a file that cannot be opened
};

// `path` as the file system spells it.
WriteHold WriteHoldOf(const QByteArray& path);

} // namespace forms
