#include "program/Program.h"

#include "common/EventLog.h"
#include "common/FileNames.h"
#include "desktop/EndSignals.h"
#include "desktop/ScreenSaverHold.h"
#include "desktop/SessionBus.h"
#include "forms/Application.h"
#include "forms/Dispatch.h"
#include "forms/Form.h"
#include "program/CommandLine.h"
#include "program/Heartbeat.h"
#include "program/ProcessWatch.h"
#include "program/QuietHours.h"
#include "program/ReturnToShow.h"
#include "program/ShowState.h"
#include "program/StatusFile.h"
#include "program/Unit2.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

// The pictures live in this static library; the linker keeps them only when
// someone asks for them by name, and Qt's macro must be used outside any
// namespace.
static void LoadProgramResources() {
    Q_INIT_RESOURCE(resources);
}

namespace program {

namespace {

void PrintLine(FILE* stream, const QString& line) {
    std::fprintf(stream, "%s\n", line.toLocal8Bit().constData());
}

QString DisplayVariables() {
    const auto value = [](const char* name) {
        const QByteArray v = qgetenv(name);
        return v.isEmpty()
                   ? QStringLiteral("%1 not set").arg(QLatin1String(name))
                   : QStringLiteral("%1=%2").arg(QLatin1String(name), QString::fromLocal8Bit(v));
    };
    return value("DISPLAY") + QStringLiteral(", ") + value("WAYLAND_DISPLAY");
}

// Where nothing says which window system to use, Qt would try X11 alone and
// abort; a Wayland session with no X server is used as it is.
bool ChooseWindowSystem() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        return true;
    }
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!x11 && wayland) {
        qputenv("QT_QPA_PLATFORM", "wayland");
    }
    return x11 || wayland;
}

// While the application connects to the display, Qt's messages are held
// back: if the connection fails, Qt ends the process with a fatal message
// after a page of advice; the user gets one line instead.
QtMessageHandler g_previousHandler = nullptr;
QStringList* g_heldMessages = nullptr;

// Qt notes that XDG_RUNTIME_DIR is not set whenever the runtime folder is
// asked for, as on every start over ssh or from xinit: nothing is wrong with
// the player, and the note would stand in the operator's log. Only it is
// dropped; QT_LOGGING_RULES is applied before any handler sees a message.
bool RuntimeFolderNote(const QString& text) {
    return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

void DropRuntimeFolderNote(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!RuntimeFolderNote(text)) {
        g_previousHandler(type, context, text);
    }
}

void HoldMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // An operator's line: a kiosk whose X server did not come up reads
        // it in its log and in the journal, as a failure.
        event_log::Log(event_log::Priority::Error,
                       QStringLiteral("cannot open the display (%1)").arg(DisplayVariables()));
        ::_exit(1);
    }
    if (g_heldMessages && !RuntimeFolderNote(text)) {
        g_heldMessages->append(qFormatLogMessage(type, context, text));
    }
}

// The entry the command line names, or -1 when the folder does not list it.
std::int32_t EntryNamed(const QString& name) {
    const std::int32_t index = static_cast<std::int32_t>(mainform->files1->Items().indexOf(name));
    if (index < 0) {
        PrintLine(
            stderr,
            QStringLiteral("videoplayer: %1 is not one of the folder's video files").arg(name));
    }
    return index;
}

} // namespace

void PlayAtStart(const QString& name) {
    forms::Dispatch([&name] {
        const std::int32_t index = EntryNamed(name);
        if (index < 0) {
            return;
        }
        // A double click's first press selects the entry and notifies it.
        mainform->files1->ClickItem(index);
        mainform->files1DblClick(mainform->files1);
    });
}

void ShowAtStart(const CommandLine& command, QuietHours* quiet) {
    forms::Dispatch([&command, quiet] {
        const QStringList& items = mainform->files1->Items();
        std::int32_t index = items.isEmpty() ? -1 : 0;
        if (command.after) {
            event_log::Log(
                QStringLiteral("show resumes after %1").arg(command.folder + u'/' + command.file));
            index = EntryAfter(items, command.file);
        } else if (!command.file.isEmpty()) {
            index = std::max(EntryNamed(command.file), index);
        }
        // Started in quiet hours: the show starts at the opening.
        if (quiet == nullptr || !quiet->HoldShowStart(index)) {
            mainform->StartShow(index);
        }
    });
}

void CreateForms(const MediaDeviceFactory& makeDevice) {
    LoadProgramResources();
    mainform = new Tmainform(nullptr, makeDevice);
    Form2 = new TForm2(nullptr);
    // A kiosk's show that no passer-by ends: it may take no input at all,
    // and the main window goes back into it when nobody uses it.
    Form2->IgnoreInput = settings::Current().input == settings::Input::Ignore;
    returnToShow = new ReturnToShow(settings::Current().returnAfter, mainform);
    if (forms::Application != nullptr) {
        forms::Application->OnInput = [] { returnToShow->Input(); };
    }
}

void DestroyForms() {
    if (forms::Application != nullptr) {
        forms::Application->OnInput = nullptr;
    }
    delete returnToShow;
    returnToShow = nullptr;
    delete Form2;
    Form2 = nullptr;
    delete mainform;
    mainform = nullptr;
}

int Run(int argc, char** argv, const MediaDeviceFactory& makeDevice,
        const std::function<QStringList()>& audioDevices) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << file_names::DecodeFileName(QByteArray(argv[i]));
    }
    const CommandLine command = ParseCommandLine(arguments);
    if (command.exit) {
        PrintLine(command.status == 0 ? stdout : stderr, command.message);
        return command.status;
    }
    if (command.statusCheck) {
        return PrintStatus(command.statusFile.isEmpty() ? StatusFilePath() : command.statusFile);
    }
    if (command.listAudioDevices) {
        // Listing wakes every sound system the engine knows; none of them
        // may launch a session bus for it.
        forms::KeepSessionBusFromLaunching();
        // PipeWire's client prints its missing configuration where no server
        // listens; the list is the answer, and only it goes out.
        if (qEnvironmentVariableIsEmpty("PIPEWIRE_DEBUG")) {
            qputenv("PIPEWIRE_DEBUG", "0");
        }
        for (const QString& line : audioDevices ? audioDevices() : QStringList()) {
            PrintLine(stdout, line);
        }
        return 0;
    }
    // The settings say which types the list shows; what their files got
    // wrong is logged after the start line.
    QStringList settingsLines;
    settings::SetCurrent(settings::Load(
        command.kiosk, [&settingsLines](const QString& line) { settingsLines << line; }));
    if (!command.file.isEmpty() && !command.after) {
        const QString error = FileTypeError(command.file, settings::Current().types);
        if (!error.isEmpty()) {
            PrintLine(stderr, error);
            return 2;
        }
    }
    if (!ChooseWindowSystem()) {
        PrintLine(stderr,
                  QStringLiteral("videoplayer: no display to show the window on: set DISPLAY "
                                 "(X11) or WAYLAND_DISPLAY (Wayland)"));
        return 1;
    }
    if (!command.folder.isEmpty() &&
        ::chdir(file_names::EncodeFileName(command.folder).constData()) != 0) {
        PrintLine(stderr, QStringLiteral("videoplayer: cannot enter the folder %1")
                              .arg(file_names::DisplayFileName(command.folder)));
        return 2;
    }

    LoadProgramResources();
    forms::KeepSessionBusFromLaunching();
    QStringList held;
    g_heldMessages = &held;
    g_previousHandler = qInstallMessageHandler(HoldMessages);
    const auto app = forms::MakeQtApplication(argv[0], QStringLiteral(":/res/icon.xpm"));
    qInstallMessageHandler(DropRuntimeFolderNote);
    g_heldMessages = nullptr;
    for (const QString& line : held) {
        PrintLine(stderr, line);
    }

    forms::TApplication application(QString::fromLocal8Bit(argv[0]));
    CreateForms(makeDevice);
    event_log::Log(QStringLiteral("started, version %1, folder %2")
                       .arg(Version(), mainform->files1->Directory));
    for (const QString& line : settingsLines) {
        event_log::Log(event_log::Priority::Warning, line);
    }
    Heartbeat heartbeat;
    heartbeat.Beat();
    application.OnFailure = [&heartbeat](const QString& text) {
        const QString file = mainform ? mainform->MediaPlayer1->FileName : QString();
        QString words = file.isEmpty() ? QStringLiteral("failed: %1").arg(text)
                                       : QStringLiteral("failed: %1: %2").arg(file, text);
        // The engine names what it could not do, not why: a limit the
        // process stands at is the likelier cause.
        QStringList ranOut;
        const QString usage = DescribeLimits(&ranOut);
        if (!ranOut.isEmpty()) {
            words += QStringLiteral(" (ran out of %1: %2)")
                         .arg(ranOut.join(QStringLiteral(" and ")), usage);
        }
        event_log::Log(event_log::Priority::Error, words);
        heartbeat.NoteFailure(file, text);
    };
    // The screen stays on while a medium plays, windowed or full screen. The
    // main timer ticks from the first Play on, so it is what asks; the hold's
    // own heartbeat ends a hold when the timer has stopped.
    forms::ScreenSaverHold screenSaver(
        [] {
            media::TMediaPlayer& player = *mainform->MediaPlayer1;
            return player.IsOpen() && player.Mode == media::Playing;
        },
        forms::TForm::FrontWindow);
    QObject::connect(mainform->Timer1->Handle(), &QTimer::timeout, QCoreApplication::instance(),
                     [&screenSaver] { screenSaver.Update(); });
    // The shop's hours; their screen saver hold goes with the show at once.
    const std::unique_ptr<QuietHours> quiet =
        StartQuietHours([&screenSaver] { screenSaver.Update(); });
    if (command.show) {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [command, q = quiet.get()] { ShowAtStart(command, q); });
    } else if (!command.file.isEmpty()) {
        QTimer::singleShot(0, QCoreApplication::instance(), [name = command.file, q = quiet.get()] {
            if (q == nullptr || !q->Quiet()) {
                PlayAtStart(name);
            }
        });
    }
    // A logout, a shutdown or a kill ends the program as its skull does,
    // and the process then ends by that signal, as whoever sent it expects.
    forms::EndSignals endSignals([&application](int signal) {
        event_log::Log(
            QStringLiteral("%1 received; the player ends").arg(forms::SignalName(signal)));
        application.Terminate();
    });
    const int status = application.Run();
    DestroyForms();
    if (endSignals.Received() != 0) {
        event_log::Log(QStringLiteral("exit, by %1").arg(forms::SignalName(endSignals.Received())));
        endSignals.EndByIt();
    }
    event_log::Log(status == 0 ? event_log::Priority::Info : event_log::Priority::Error,
                   QStringLiteral("exit, status %1").arg(status));
    return status;
}

} // namespace program
