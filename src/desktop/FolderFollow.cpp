#include "desktop/FolderFollow.h"

#include "common/FileNames.h"
#include "desktop/Folders.h"

#include <sys/stat.h>

namespace forms {

FollowScan::FollowScan(FollowSpec spec, std::function<qint64()> clock)
    : spec_(std::move(spec)), clock_(std::move(clock)) {
    last_.names = spec_.listed;
    listed_ = QSet<QString>(spec_.listed.cbegin(), spec_.listed.cend());
}

void FollowScan::Completed(const QString& name) {
    completed_.insert(name);
}

void FollowScan::Created(const QString& name) {
    completed_.remove(name);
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

bool FollowScan::Steady(const QString& name, QHash<QString, Growth>& growing) {
    Growth now;
    if (!Look(name, now)) {
        return false;
    }
    const auto before = growing_.constFind(name);
    const bool same = before != growing_.cend() && before->size == now.size &&
                      before->changed.tv_sec == now.changed.tv_sec &&
                      before->changed.tv_nsec == now.changed.tv_nsec;
    now.since = same ? before->since : clock_();
    if (same && clock_() - now.since >= kSteadyMs) {
        return true;
    }
    growing.insert(name, now);
    return false;
}

std::optional<FolderRows> FollowScan::Scan() {
    FolderScan entries(spec_.folder);
    FolderRows picked = spec_.pick(entries);
    FolderRows rows;
    rows.refused = picked.refused;
    rows.names.reserve(picked.names.size());
    QHash<QString, Growth> growing;
    for (const QString& name : picked.names) {
        if (!spec_.waitUntilComplete || listed_.contains(name) || completed_.contains(name) ||
            Steady(name, growing)) {
            rows.names.push_back(name);
        }
    }
    growing_ = std::move(growing);
    // What the folder said has been taken into this scan; a name it said
    // was complete and that is still not a row is not the list's (hidden,
    // or not matched), or went again.
    completed_.clear();
    listed_ = QSet<QString>(rows.names.cbegin(), rows.names.cend());
    if (rows.names == last_.names && rows.refused == last_.refused) {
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
            due = true;
        } else if (now.size != it->size || now.changed.tv_sec != it->changed.tv_sec ||
                   now.changed.tv_nsec != it->changed.tv_nsec) {
            *it = Growth{now.size, now.changed, clock_()};
        } else if (clock_() - it->since >= kSteadyMs) {
            due = true;
        }
    }
    return due;
}

} // namespace forms
