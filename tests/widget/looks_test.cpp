// How two controls look, read from their pixels: the drive box's open list
// takes the closed box's black and lime, and the left panel's raised bevel
// has a highlight edge lighter and a shadow edge darker than its face.
#include "desktop/Volumes.h"
#include "forms/FileCtrl.h"
#include "support/ProgramFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using testing_support::ProgramFixture;

namespace {

int Lightness(QRgb c) {
    return qGray(c);
}

} // namespace

TEST(Looks, TheDriveBoxsOpenListIsBlackWithLimeText) {
    // Volumes of the test's own, of each kind the box draws: the machine's
    // may list none (a container whose / is no mount point).
    const forms::ScopedSystemVolumes volumes({
        {QStringLiteral("/"), QStringLiteral("ext4"), QString(), QStringLiteral("/dev/sda2")},
        {QStringLiteral("/boot"), QStringLiteral("ext4"), QStringLiteral("BOOT"),
         QStringLiteral("/dev/sda1")},
        {QStringLiteral("/home"), QStringLiteral("ext4"), QStringLiteral("HOME"),
         QStringLiteral("/dev/sda3")},
        {QStringLiteral("/media/stick"), QStringLiteral("vfat"), QStringLiteral("STICK"),
         QStringLiteral("/dev/sdb1"), true},
        {QStringLiteral("/mnt/archive"), QStringLiteral("nfs"), QString(),
         QStringLiteral("server:/export/video")},
    });
    ProgramFixture f;
    mainform->Show();
    mainform->DriveComboBox1->Visible = true;
    auto* box = static_cast<QComboBox*>(mainform->DriveComboBox1->Handle());
    QTest::qWait(20);
    ASSERT_EQ(box->count(), 5);
    box->showPopup();
    QTest::qWait(50);
    QAbstractItemView* list = box->view();
    ASSERT_TRUE(list->isVisible());
    const QImage shot = list->window()->grab().toImage();
    int lime = 0, black = 0, other = 0;
    const QRgb highlight = QApplication::palette().color(QPalette::Highlight).rgb();
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y) & 0xffffff;
            if (c == 0x00ff00) {
                ++lime;
            } else if (c == 0) {
                ++black;
            } else if (c != (highlight & 0xffffff) && qGray(c) > 150) {
                ++other; // a light ground, or black text on it
            }
        }
    }
    box->hidePopup();
    EXPECT_GT(lime, 0) << "lime text";
    EXPECT_GT(black, shot.width() * shot.height() / 3) << "a black ground";
    EXPECT_LT(other, shot.width() * shot.height() / 20) << "light pixels: " << other;
}

TEST(Looks, ThePanelsRaisedBevelHasAHighlightAndAShadowEdge) {
    ProgramFixture f;
    mainform->Show();
    QWidget* panel = mainform->Panel1->Handle();
    const QImage shot = panel->grab().toImage();
    const int w = shot.width(), h = shot.height();
    const QRgb face = mainform->Panel1->Color().rgb();
    // Away from the corners and from the lists on the panel.
    const QRgb top = shot.pixel(w / 2, 0), left = shot.pixel(0, h - 5);
    const QRgb bottom = shot.pixel(w / 2, h - 1), right = shot.pixel(w - 1, h - 5);
    for (QRgb light : {top, left}) {
        EXPECT_GT(Lightness(light), Lightness(face)) << std::hex << light << " face " << face;
    }
    for (QRgb dark : {bottom, right}) {
        EXPECT_LT(Lightness(dark), Lightness(face) - 40) << std::hex << dark << " face " << face;
    }
}
