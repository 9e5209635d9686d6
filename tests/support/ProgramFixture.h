#pragma once

#include "media/ScriptedDevice.h"
#include "program/Program.h"
#include "program/Unit2.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testing_support {

// Both windows of the program built around a scripted device, in a temporary
// folder of (empty) clip files, with failure reports recorded instead of
// shown. Nothing ticks unless the test pumps events or calls Tick().
class ProgramFixture {
public:
    explicit ProgramFixture(const QStringList& files = {"a.avi", "b.mpg", "c.mpeg"});
    ~ProgramFixture();

    // The folder's path and the full path of one of its files.
    QString Folder() const { return dir_.path(); }
    QString PathOf(const QString& name) const { return dir_.path() + "/" + name; }

    // The six enabled states, as "play stop pause panel bar timer" with 1/0.
    QString TransportState() const;
    // Takes the commands sent since the last call.
    QStringList TakeCommands();
    QStringList TakeFailures();

    media::ScriptedDevice* device = nullptr;
    QStringList failures;

private:
    QTemporaryDir dir_;
    QString previousDir_;
    std::unique_ptr<forms::TApplication> app_;
};

} // namespace testing_support
