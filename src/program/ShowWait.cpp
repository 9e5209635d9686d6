/*
 * Picks the entry a stalled show plays next, from bare names without their directory. StartAt
 * answers a pending wait before a give-up, and either answer clears its own flag, so one stall
 * gives one entry to start.
 */
#include "program/ShowWait.h"

namespace program {

namespace {

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

bool ShowWait::FolderEmptied(const QString& playing) {
    if (waiting_) {
        return false;
    }
    waiting_ = true;
    last_ = NameOf(playing);
    return true;
}

void ShowWait::Failed(const QString& file) {
    failed_.insert(NameOf(file));
}

void ShowWait::Played() {
    gaveUp_ = false;
    failed_.clear();
}

int ShowWait::StartAt(const QStringList& items, const QStringList& renewed) {
    if (items.isEmpty()) {
        return -1;
    }
    if (waiting_) {
        waiting_ = false;
        gaveUp_ = false;
        failed_.clear();
        // With last_ second of three entries, (1 + 1) % 3 gives 2; as the third it wraps to 0.
        const auto last = static_cast<int>(items.indexOf(last_));
        return last < 0 ? 0 : (last + 1) % static_cast<int>(items.size());
    }
    if (!gaveUp_) {
        return -1;
    }
    for (int i = 0; i < items.size(); ++i) {
        const QString& name = items[i];
        if (renewed.contains(name) || !failed_.contains(name)) {
            gaveUp_ = false;
            failed_.remove(name);
            return i;
        }
    }
    return -1;
}

} // namespace program
