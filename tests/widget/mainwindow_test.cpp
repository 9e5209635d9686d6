// The application shell: the main window as it is built, its exit, the
// confirmation dialog and the failure box.
#include "forms/Dialogs.h"
#include "forms/Dispatch.h"
#include "support/ProgramFixture.h"
#include "support/TestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using testing_support::ProgramFixture;

namespace {

// Runs `act` against the modal box that `open` puts up, once it is up.
void WithModalBox(const std::function<void()>& open, const std::function<void(QMessageBox*)>& act) {
    // Set from inside the box's event loop and read after open() returns; it stays false if no box
    // was found.
    bool acted = false;
    std::function<void()> poll;
    // Looks every 10 ms until the active modal widget is a message box, then runs act once and
    // stops. It queues itself again by name, which is why it is declared before it is assigned.
    poll = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            acted = true;
            act(box);
        } else {
            QTimer::singleShot(10, poll);
        }
    };
    // Has to be queued before open(), which does not return while the box is up. For the same
    // reason act must close the box, and the locals captured by reference stay alive meanwhile.
    QTimer::singleShot(10, poll);
    open();
    EXPECT_TRUE(acted) << "no modal box came up";
}

} // namespace

TEST(MainWindow, ControlsStandWhereTheDescriptionPutsThem) {
    ProgramFixture f;
    struct Row {
        const char* name;
        forms::TControl* control;
        QRect bounds;
    };
    // Bounds are relative to each control's parent. With dir1 hidden, files1 fills Panel1 but for
    // a 1-pixel edge: 313 - 2 = 311 wide and 521 - 2 = 519 high.
    const std::vector<Row> rows = {
        {"SpeedButton1", mainform->SpeedButton1, {648, 416, 105, 113}},
        {"playbtn1", mainform->playbtn1, {384, 352, 65, 41}},
        {"stopbtn1", mainform->stopbtn1, {464, 352, 65, 41}},
        {"pausebtn", mainform->pausebtn, {552, 352, 65, 41}},
        {"Panel1", mainform->Panel1, {2, 2, 313, 521}},
        {"files1 (dir1 hidden)", mainform->files1, {1, 1, 311, 519}},
        {"DriveComboBox1", mainform->DriveComboBox1, {2, 520, 313, 19}},
        {"videopanel", mainform->videopanel, {384, 24, 368, 268}},
        {"trackbar1", mainform->trackbar1, {392, 304, 353, 16}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.control->BoundsRect(), row.bounds) << row.name;
    }
    EXPECT_EQ(mainform->Label1->BoundsRect().topLeft(), QPoint(640, 544));
    EXPECT_EQ(mainform->Label1->Height, 13);

    // Toggles the folder list. Shown, dir1 takes 152 of the 519 pixels and files1 keeps 367, so
    // dir1 starts at 1 + 367 = 368; the second click gives the full height back.
    mainform->N1Click(nullptr);
    EXPECT_EQ(mainform->files1->BoundsRect(), QRect(1, 1, 311, 367));
    EXPECT_EQ(mainform->dir1->BoundsRect(), QRect(1, 368, 311, 152));
    mainform->N1Click(nullptr);
    EXPECT_EQ(mainform->files1->BoundsRect(), QRect(1, 1, 311, 519));
}

TEST(MainWindow, StartsAsTheDescriptionSays) {
    ProgramFixture f;
    EXPECT_EQ(f.TransportState(), "0 0 0 0 0 0");
    EXPECT_FALSE(mainform->dir1->Visible);
    EXPECT_FALSE(mainform->DriveComboBox1->Visible);
    EXPECT_TRUE(Form2->Timer1->Enabled) << "the full-screen window's timer ticks from creation";
    EXPECT_FALSE(Form2->Showing());
    // No show is running at the start.
    EXPECT_EQ(Form2->Tag, 0);
    EXPECT_EQ(mainform->Caption(), QStringLiteral("Видео плеер"));
    EXPECT_EQ(mainform->Color(), QColor(0, 0, 0));
    EXPECT_TRUE(mainform->Handle()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(mainform->Handle()->geometry(), QApplication::primaryScreen()->geometry())
        << "with no window manager the form covers the whole monitor itself";
    EXPECT_TRUE(mainform->Handle()->windowState() & Qt::WindowFullScreen)
        << "where a window manager runs, its full-screen state covers the monitor";
}

TEST(MainWindow, OnlyTheTransportButtonsHaveHints) {
    ProgramFixture f;
    EXPECT_EQ(mainform->playbtn1->Handle()->toolTip(), QStringLiteral("Играть"));
    EXPECT_EQ(mainform->stopbtn1->Handle()->toolTip(), QStringLiteral("Стоп"));
    EXPECT_EQ(mainform->pausebtn->Handle()->toolTip(), QStringLiteral("Пауза"));
    EXPECT_TRUE(mainform->SpeedButton1->Handle()->toolTip().isEmpty());
    EXPECT_EQ(mainform->playbtn1->Handle()->toolTipDuration(), 2500);
    // The delay before a hint appears comes from the application's style, while the time it stays
    // is set on each widget.
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 500);
}

TEST(MainWindow, TheClientAreaScrollsWhenSmallerThanTheControls) {
    ProgramFixture f;
    auto* area = qobject_cast<QScrollArea*>(mainform->Handle());
    ASSERT_NE(area, nullptr);
    // 753 is the right edge of SpeedButton1 (648 + 105) and 557 the bottom of Label1 (544 + 13).
    EXPECT_EQ(mainform->ClientWidget()->minimumSize(), QSize(753, 557))
        << "the scroll range reaches the right-most and lowest control";
    // Checked before the event loop runs: a full-screen form is placed over
    // the whole monitor again as soon as it does.
    area->setGeometry(0, 0, 600, 400);
    // The range is the part of the contents that does not fit the viewport. The viewport is asked
    // for its size because scroll bars and frame take some of the 600 by 400.
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 753 - area->viewport()->width());
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 557 - area->viewport()->height());
    // Larger than 753 by 557 both ways, so nothing is left to scroll.
    area->setGeometry(0, 0, 1000, 700);
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
    // Resizing scrolls the controls or uncovers them, but does not move or stretch them.
    EXPECT_EQ(mainform->SpeedButton1->BoundsRect().topLeft(), QPoint(648, 416));
    testing_support::Pump(20);
    EXPECT_EQ(area->geometry(), QApplication::primaryScreen()->geometry());
}

TEST(Exit, AWindowSystemCloseEndsTheProgramWithoutAsking) {
    ProgramFixture f;
    QCloseEvent close;
    // sendEvent delivers the close before it returns, so the result can be checked without running
    // the event loop.
    QApplication::sendEvent(mainform->Handle(), &close);
    EXPECT_TRUE(forms::Application->Terminated());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(Exit, TheConfirmationDialogAnswers) {
    struct Row {
        const char* how;
        std::function<void(QMessageBox*)> answer;
        bool exits;
    };
    // Only the default button, Yes, ends the program. Esc and closing the box both count as No,
    // because No is the escape button.
    const std::vector<Row> rows = {
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, true},
        {"Esc", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, false},
        {"its own close command", [](QMessageBox* b) { b->close(); }, false},
        {"&No", [](QMessageBox* b) { b->findChild<QAbstractButton*>("No")->click(); }, false},
    };
    for (const Row& row : rows) {
        // A new fixture for each row, so that the exit asked for by the Enter row does not show in
        // the rows that expect none.
        ProgramFixture f;
        // The click returns only when the box has been answered, so Terminated() is read below
        // after the answer has taken effect.
        WithModalBox([] { mainform->SpeedButton1->Click(); },
                     [&](QMessageBox* box) {
                         EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
                         EXPECT_EQ(box->icon(), QMessageBox::Question);
                         EXPECT_EQ(box->text(),
                                   QStringLiteral("Вы хорошо подумали, нажав эту кнопку?"));
                         const auto buttons = box->buttons();
                         ASSERT_EQ(buttons.size(), 2);
                         EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Yes"));
                         EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("&No"));
                         row.answer(box);
                     });
        EXPECT_EQ(forms::Application->Terminated(), row.exits) << row.how;
    }
}

// Stands for a desktop whose platform theme lays a dialog's buttons out by
// their roles (GNOME and Xfce put No before Yes).
class DesktopButtonLayout : public QProxyStyle {
public:
    explicit DesktopButtonLayout(QDialogButtonBox::ButtonLayout layout) : layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Changes the button layout alone and passes every other hint on to the base style, so the
        // rest of the box looks and acts as usual.
        if (hint == SH_DialogButtonLayout) {
            return layout_;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

private:
    QDialogButtonBox::ButtonLayout layout_;
};

TEST(Exit, TheConfirmationReadsYesNoLeftToRightOnEveryDesktop) {
    const std::vector<std::pair<const char*, QDialogButtonBox::ButtonLayout>> rows = {
        {"Windows", QDialogButtonBox::WinLayout},     {"macOS", QDialogButtonBox::MacLayout},
        {"KDE", QDialogButtonBox::KdeLayout},         {"GNOME", QDialogButtonBox::GnomeLayout},
        {"Android", QDialogButtonBox::AndroidLayout},
    };
    for (const auto& [desktop, layout] : rows) {
        ProgramFixture f;
        // Has to be in place before the click builds the box, which takes its button order from
        // the style. QApplication owns the new style and deletes the one it replaces.
        QApplication::setStyle(new DesktopButtonLayout(layout));
        WithModalBox(
            [] { mainform->SpeedButton1->Click(); },
            [&](QMessageBox* box) {
                auto* yes = box->findChild<QAbstractButton*>("Yes");
                auto* no = box->findChild<QAbstractButton*>("No");
                ASSERT_TRUE(yes && no);
                // Compared in global coordinates, so the result does not depend on which widget
                // holds each button.
                EXPECT_LT(yes->mapToGlobal(QPoint(0, 0)).x(), no->mapToGlobal(QPoint(0, 0)).x())
                    << desktop;
                // The same height means the buttons stand side by side, not one above the other.
                EXPECT_EQ(yes->mapToGlobal(QPoint(0, 0)).y(), no->mapToGlobal(QPoint(0, 0)).y())
                    << desktop;
                // The forced order must not cost Yes its place as the default button.
                EXPECT_EQ(box->defaultButton(), yes) << desktop;
                // No closes the box without ending the program, which lets the click that opened
                // it return.
                no->click();
            });
    }
}

TEST(FailureDisplay, ShowsTheMessageUnderTheTitleWithAnErrorIcon) {
    ProgramFixture f;
    forms::Application->FailureBox = nullptr; // the real box
    bool after = false;
    WithModalBox(
        [&] {
            // Dispatch catches the exception and shows the box from there, so it does not return
            // until the box is accepted.
            forms::Dispatch([&] {
                throw media::EMCIDeviceError(QStringLiteral("No MCI device open"));
                after = true;
            });
        },
        [](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Videoplayer"));
            // The full stop is added for display; the exception's own text ends without one.
            EXPECT_EQ(box->text(), QStringLiteral("No MCI device open."));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
            // Counts the failure boxes that are up: 1 here, and back to 0 once the box has been
            // accepted.
            EXPECT_EQ(forms::Application->ExceptionsShowing(), 1);
            box->accept();
        });
    EXPECT_FALSE(after) << "the rest of the handler does not run";
    EXPECT_EQ(forms::Application->ExceptionsShowing(), 0);
}
