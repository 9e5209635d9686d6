/*
 * Builds the whole program around a scripted device inside a temporary working folder, and takes
 * it down in reverse: forms, application, then the old working directory. Commands and failures
 * pile up until a test takes them.
 */
#include "support/ProgramFixture.h"

#include "support/TestApp.h"

#include <QDir>
#include <QFile>

namespace testing_support {

ProgramFixture::ProgramFixture(const QStringList& files) {
    App();
    for (const QString& name : files) {
        QFile f(PathOf(name));
        // Opening for writing is enough to create the empty file; f closes it when it goes out of
        // scope.
        f.open(QIODevice::WriteOnly);
    }
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    app_ = std::make_unique<forms::TApplication>(QStringLiteral("/usr/bin/videoplayer"));
    app_->FailureBox = [this](const QString& text, const QString& caption) {
        failures << caption + ": " + text;
    };
    program::CreateForms([this] {
        auto d = std::make_unique<media::ScriptedDevice>();
        // Only a borrowed pointer stays here, since ownership leaves with the return.
        device = d.get();
        return d;
    });
    mainform->Show();
}

ProgramFixture::~ProgramFixture() {
    program::DestroyForms();
    app_.reset();
    // Must happen before dir_ is destroyed, which removes the folder the process would otherwise
    // still stand in.
    QDir::setCurrent(previousDir_);
}

QString ProgramFixture::TransportState() const {
    auto bit = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringList{bit(mainform->playbtn1->Enabled),  bit(mainform->stopbtn1->Enabled),
                       bit(mainform->pausebtn->Enabled),  bit(mainform->videopanel->Enabled),
                       bit(mainform->trackbar1->Enabled), bit(mainform->Timer1->Enabled)}
        .join(' ');
}

QStringList ProgramFixture::TakeCommands() {
    QStringList c = device->commands;
    device->commands.clear();
    return c;
}

QStringList ProgramFixture::TakeFailures() {
    QStringList f = failures;
    failures.clear();
    return f;
}

} // namespace testing_support
