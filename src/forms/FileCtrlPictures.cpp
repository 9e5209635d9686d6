/*
 * Turns a folder row's kind or a drive's type into an icon. Each of the two entry points is a
 * switch that asks the application's style for a standard icon, except that the RAM disk is
 * painted from nothing and the current folder gets a mark on top of the style's picture. Nothing
 * is kept between calls, so a caller that paints often holds on to the result, as RowDelegate
 * does.
 */
#include "forms/FileCtrlPictures.h"

#include "forms/StdCtrls.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace forms {

namespace {

QPixmap StylePicture(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which).pixmap(16, 16);
}

// A memory chip: a dark body with two rows of pins.
QPixmap RamDiskPicture() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(40, 40, 40));
    p.setBrush(QColor(0, 110, 60));
    // With its one-pixel outline the body covers x 1 to 14 and y 4 to 11, so the pins at y 2 to 3
    // and 12 to 13 touch it.
    p.drawRect(1, 4, 13, 7);
    p.setPen(QColor(220, 180, 40));
    for (int x = 2; x <= 13; x += 3) {
        p.drawLine(x, 2, x, 3);
        p.drawLine(x, 12, x, 13);
    }
    return pm;
}

// The open folder with a lime mark: "you are here".
QPixmap CurrentFolderPicture() {
    QPixmap pm = StylePicture(QStyle::SP_DirOpenIcon);
    // A painter cannot draw on a null pixmap, so the mark then goes on a blank one.
    if (pm.isNull()) {
        pm = QPixmap(16, 16);
        pm.fill(Qt::transparent);
    }
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(clLime);
    p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
    return pm;
}

} // namespace

QPixmap FolderPicture(TDirectoryListBox::RowKind kind) {
    switch (kind) {
    case TDirectoryListBox::rkOpen:
        return StylePicture(QStyle::SP_DirOpenIcon);
    case TDirectoryListBox::rkCurrent:
        return CurrentFolderPicture();
    case TDirectoryListBox::rkClosed:
        break;
    }
    return StylePicture(QStyle::SP_DirClosedIcon);
}

QPixmap DrivePicture(TDriveType type) {
    switch (type) {
    case dtRemovable:
        return StylePicture(QStyle::SP_DriveFDIcon);
    case dtNetwork:
        return StylePicture(QStyle::SP_DriveNetIcon);
    case dtCDROM:
        return StylePicture(QStyle::SP_DriveCDIcon);
    case dtRAMDisk:
        return RamDiskPicture();
    case dtFixed:
        break;
    }
    return StylePicture(QStyle::SP_DriveHDIcon);
}

} // namespace forms
