#pragma once

#include "desktop/FolderFollow.h"

#include <QString>
#include <functional>
#include <memory>

namespace testing_support {

// Folder watches a test drives in place of the system's: a watch follows
// nothing by itself; the test says what the folder announced and when the
// re-read runs, which then runs at once on the UI thread, with the test's
// clock, and hands its rows to the list as the system's watch would.
//
//   ScriptedWatches watches;
//   list->Watcher() = watches.Factory();   // taken at the list's next read
//   ... change the folder ...; watches.Completed("new.avi"); watches.Scan();
class ScriptedWatches {
public:
    qint64 now = 0; // the clock, in ms

    forms::FolderWatchFactory Factory() {
        return
            [this](forms::FollowSpec spec, std::function<void(const forms::FolderRows&)> changed) {
                auto watch = std::make_unique<Watch>(this, std::move(spec), std::move(changed));
                latest_ = watch.get();
                return watch;
            };
    }

    // Whether a list is being followed (its latest watch is alive).
    bool Following() const { return latest_ != nullptr; }
    QString Folder() const { return latest_ ? latest_->scan.Folder() : QString(); }
    void Completed(const QString& name) { latest_->scan.Completed(name); }
    void Created(const QString& name) { latest_->scan.Created(name); }
    // The re-read a change starts; true when it handed rows over.
    bool Scan() {
        auto rows = latest_->scan.Scan();
        if (rows) {
            latest_->changed(*rows);
        }
        return rows.has_value();
    }
    bool Waiting() const { return latest_->scan.Waiting(); }

private:
    struct Watch : forms::FolderWatch {
        Watch(ScriptedWatches* owner, forms::FollowSpec spec,
              std::function<void(const forms::FolderRows&)> changed)
            : owner(owner), scan(std::move(spec), {.now = [owner] { return owner->now; }}),
              changed(std::move(changed)) {}
        ~Watch() override {
            if (owner->latest_ == this) {
                owner->latest_ = nullptr;
            }
        }
        ScriptedWatches* owner;
        forms::FollowScan scan;
        std::function<void(const forms::FolderRows&)> changed;
    };
    Watch* latest_ = nullptr;
};

} // namespace testing_support
