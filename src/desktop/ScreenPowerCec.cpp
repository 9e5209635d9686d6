// A television's standby through HDMI-CEC: libcec's cec-client (Debian's
// cec-utils), where a CEC adapter is present.
#include "desktop/ScreenPower.h"

#include <QProcess>
#include <QStandardPaths>

namespace forms {

namespace {

// How long the look for an adapter may take at the start.
constexpr int kListMs = 3000;

class CecStandby : public ScreenPower {
public:
    explicit CecStandby(QString program) : program_(std::move(program)) {}
    ~CecStandby() override {
        // A command still on its way is left to finish by itself.
        if (command_.state() != QProcess::NotRunning) {
            command_.waitForFinished(kListMs);
        }
    }

    // To the television, logical address 0, in cec-client's single-command
    // mode.
    bool Off() override { return Send("standby 0"); }
    void On() override { Send("on 0"); }
    QString Name() const override { return QStringLiteral("HDMI-CEC"); }

private:
    bool Send(const char* command) {
        if (command_.state() != QProcess::NotRunning) {
            command_.waitForFinished(kListMs);
            command_.kill();
            command_.waitForFinished(kListMs);
        }
        command_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        command_.setStandardOutputFile(QProcess::nullDevice());
        command_.start(program_, {QStringLiteral("-s"), QStringLiteral("-d"), QStringLiteral("1")});
        if (!command_.waitForStarted(kListMs)) {
            return false;
        }
        command_.write(command);
        command_.write("\n");
        command_.closeWriteChannel();
        return true;
    }

    QString program_;
    QProcess command_;
};

} // namespace

std::unique_ptr<ScreenPower> OpenCecStandby() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("cec-client"));
    if (program.isEmpty()) {
        return nullptr;
    }
    // "-l" lists the adapters and ends: "Found devices: 1" and each one's
    // details, or "Found devices: NONE".
    QProcess list;
    list.setProcessChannelMode(QProcess::MergedChannels);
    list.start(program, {QStringLiteral("-l")});
    if (!list.waitForFinished(kListMs)) {
        list.kill();
        list.waitForFinished(kListMs);
        return nullptr;
    }
    const QByteArray out = list.readAll();
    if (!out.contains("Found devices:") || out.contains("Found devices: NONE")) {
        return nullptr;
    }
    return std::make_unique<CecStandby>(program);
}

} // namespace forms
