#pragma once

#include "media/MediaPlayer.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace program {

// The files that would not open in the show, each as it was when it failed.
// A broken file is reported once, in its box and its log line; while its
// size and last write stay the same, later rounds of the show leave it out
// without a word, so that a few corrupt files cannot fill a shop window with
// boxes round after round. A file that has changed (a good copy put over
// it) is forgotten and tried again.
//
// Threading: UI thread only.
class BrokenFiles {
public:
    BrokenFiles();

    // `file` has just failed to open in the show. Remembered as it is now; a
    // file that cannot be looked at (gone, or on a mount that does not
    // answer) is not remembered, and is tried again.
    void Failed(const QString& file);
    // Whether `file` failed before and is still the same; one that is not is
    // forgotten.
    bool StillBroken(const QString& file);
    // The list says these entries of `folder` were written anew, or replaced
    // under their name: whatever their stamps, they are tried again (a copy
    // may keep its original's size and time).
    void Renewed(const QString& folder, const QStringList& names);

    // How long a look at a file may take: a mount that does not answer
    // holds up the show no longer than this.
    static constexpr int kLookMs = 1000;
    // Looks at a file: the libmpv-free look of the media component in the
    // program, a fixed answer in tests.
    std::function<std::optional<media::FileStamp>(const QString& file)> Look;

private:
    QHash<QString, media::FileStamp> failed_;
};

} // namespace program
