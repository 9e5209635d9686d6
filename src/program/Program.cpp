#include "program/Program.h"

#include "program/Unit2.h"

#include <QApplication>
#include <QIcon>

// The pictures live in this static library; the linker keeps them only when
// someone asks for them by name, and Qt's macro must be used outside any
// namespace.
static void LoadProgramResources() {
    Q_INIT_RESOURCE(resources);
}

namespace program {

void CreateForms(const MediaDeviceFactory& makeDevice) {
    LoadProgramResources();
    mainform = new Tmainform(nullptr, makeDevice);
    Form2 = new TForm2(nullptr);
}

void DestroyForms() {
    delete Form2;
    Form2 = nullptr;
    delete mainform;
    mainform = nullptr;
}

int Run(int argc, char** argv, const MediaDeviceFactory& makeDevice) {
    LoadProgramResources();
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/res/icon.xpm")));
    forms::TApplication application(QString::fromLocal8Bit(argv[0]));
    CreateForms(makeDevice);
    const int status = application.Run();
    DestroyForms();
    return status;
}

} // namespace program
