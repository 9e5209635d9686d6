/*
 * Keeps the stamp a file had when it failed to open, and later takes a new stamp to tell whether
 * that same file is still there.
 */
#include "program/BrokenFiles.h"

#include "forms/WaitRepaint.h"

namespace program {

BrokenFiles::BrokenFiles()
    : Look([](const QString& file) {
          return media::TMediaPlayer::StampOf(file, kLookMs, forms::RepaintWindows);
      }) {}

void BrokenFiles::Failed(const QString& file) {
    if (const auto stamp = Look(file)) {
        failed_.insert(file, *stamp);
    } else {
        // An older failure's stamp must not outlive a look that gave none.
        failed_.remove(file);
    }
}

bool BrokenFiles::StillBroken(const QString& file) {
    const auto known = failed_.constFind(file);
    if (known == failed_.constEnd()) {
        return false;
    }
    const auto now = Look(file);
    if (now && *now == *known) {
        return true;
    }
    // Reached also when the look gave no stamp.
    failed_.erase(known);
    return false;
}

void BrokenFiles::Renewed(const QString& folder, const QStringList& names) {
    // Keys must match the paths given to Failed: "/" and "a.avi" make "/a.avi", not "//a.avi".
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    for (const QString& name : names) {
        failed_.remove(prefix + name);
    }
}

} // namespace program
