/*
 * Decides which names in a followed folder are ready to be rows, and reports them only when
 * something has changed. Scan reads the folder, lets the spec's picker choose names, and tests
 * each for completeness. Completed, Created and NewFolder leave notes between scans, which the
 * next Scan uses up. Entries not yet ready are carried from scan to scan in growing_, and Recheck
 * looks at just those to tell whether another Scan is worthwhile. Nothing here locks, so calls on
 * one object must not overlap.
 */
#include "desktop/FolderFollow.h"

#include "common/EventLog.h"
#include "common/FileNames.h"
#include "desktop/FileWriteHeld.h"
#include "desktop/Folders.h"

#include <chrono>
#include <sys/stat.h>

namespace forms {

qint64 FollowTimes::SteadyClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

FollowScan::FollowScan(FollowSpec spec, FollowTimes times)
    : spec_(std::move(spec)), times_(std::move(times)) {
    last_.names = spec_.listed;
    listed_ = QSet<QString>(spec_.listed.cbegin(), spec_.listed.cend());
}

void FollowScan::Completed(const QString& name) {
    completed_.insert(name);
    // Only a name already handed over counts as renewed; a new one shows as an added row anyway.
    if (last_.names.contains(name)) {
        renewed_.insert(name);
    }
}

void FollowScan::Created(const QString& name) {
    completed_.remove(name);
    // last_ still has the name, so a Completed that comes before the next Scan marks the row as
    // renewed.
    listed_.remove(name);
}

bool FollowScan::Look(const QString& name, Growth& now) const {
    struct stat st {};
    if (::stat(file_names::EncodeFileName(JoinPath(spec_.folder, name)).constData(), &st) != 0) {
        return false;
    }
    now.size = st.st_size;
    now.changed = st.st_mtim;
    return true;
}

bool FollowScan::NotHeld(const QString& name) {
    const QString path = JoinPath(spec_.folder, name);
    if (WriteHoldOf(file_names::EncodeFileName(path)) != WriteHold::Held) {
        heldLogged_.remove(name);
        return true;
    }
    if (!heldLogged_.contains(name)) {
        heldLogged_.insert(name);
        event_log::Log(QStringLiteral("skipped %1 for now: it is still being written").arg(path));
    }
    return false;
}

bool FollowScan::Steady(const QString& name, QHash<QString, Growth>& growing) {
    Growth now;
    if (!Look(name, now)) {
        return false;
    }
    const auto before = growing_.constFind(name);
    const bool same = before != growing_.cend() && before->size == now.size &&
                      before->changed.tv_sec == now.changed.tv_sec &&
                      before->changed.tv_nsec == now.changed.tv_nsec;
    // A first sight or any change restarts the clock: with steadyMs at 2000, an entry first seen
    // at 10000 and unchanged since passes from 12000 on.
    now.since = same ? before->since : times_.now();
    if (same && times_.now() - now.since >= times_.steadyMs) {
        if (NotHeld(name)) {
            return true;
        }
        // Makes Recheck ask about the writer first; without it, each recheck of a held file would
        // call for a full Scan.
        now.held = true;
    }
    growing.insert(name, now);
    return false;
}

std::optional<FolderRows> FollowScan::Scan() {
    FolderScan entries(spec_.folder);
    FolderRows picked = spec_.pick(entries);
    FolderRows rows;
    rows.refused = picked.refused;
    rows.folderMissing = !entries.Opened();
    rows.names.reserve(picked.names.size());
    QHash<QString, Growth> growing;
    for (const QString& name : picked.names) {
        // Steady comes last because it records the name in growing. A completed name that is still
        // held falls through to it, and so is looked at again although completed_ is cleared
        // below.
        if (!spec_.waitUntilComplete || listed_.contains(name) ||
            (completed_.contains(name) && NotHeld(name)) ||
            (newFolder_ && WriteHoldOf(file_names::EncodeFileName(JoinPath(spec_.folder, name))) ==
                               WriteHold::Free) ||
            Steady(name, growing)) {
            rows.names.push_back(name);
            if (renewed_.contains(name)) {
                rows.renewed.push_back(name);
            }
        }
    }
    growing_ = std::move(growing);
    // What the folder said has been taken into this scan; a name it said
    // was complete and that is still not a row is not the list's (hidden,
    // or not matched), or went again.
    completed_.clear();
    renewed_.clear();
    newFolder_ = false;
    listed_ = QSet<QString>(rows.names.cbegin(), rows.names.cend());
    // Names no longer waited for are forgotten, so a later hold is logged again.
    for (auto it = heldLogged_.begin(); it != heldLogged_.end();) {
        it = growing_.contains(*it) ? std::next(it) : heldLogged_.erase(it);
    }
    if (rows.names == last_.names && rows.refused == last_.refused &&
        rows.folderMissing == last_.folderMissing && rows.renewed.isEmpty()) {
        return std::nullopt;
    }
    last_ = rows;
    return rows;
}

bool FollowScan::Recheck() {
    bool due = false;
    for (auto it = growing_.begin(); it != growing_.end(); ++it) {
        Growth now;
        if (!Look(it.key(), now)) {
            // Gone: the Scan this asks for drops it from growing_.
            due = true;
        } else if (now.size != it->size || now.changed.tv_sec != it->changed.tv_sec ||
                   now.changed.tv_nsec != it->changed.tv_nsec) {
            *it = Growth{now.size, now.changed, times_.now(), false};
        } else if (times_.now() - it->since >= times_.steadyMs &&
                   (!it->held || WriteHoldOf(file_names::EncodeFileName(
                                     JoinPath(spec_.folder, it.key()))) != WriteHold::Held)) {
            due = true;
        }
    }
    return due;
}

} // namespace forms
