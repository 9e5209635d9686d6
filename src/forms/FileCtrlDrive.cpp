#include "desktop/Folders.h"
#include "forms/Dispatch.h"
#include "forms/FileCtrl.h"
#include "forms/FileCtrlPictures.h"
#include "forms/FileCtrlViews.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QIcon>
#include <QSignalBlocker>

namespace forms {

// The drive box's widget: a drop-down list without an edit field that tells
// its control when it is shown.
class DriveBoxWidget : public QComboBox {
public:
    DriveBoxWidget();
    std::function<void()> onShown;

protected:
    void showEvent(QShowEvent* event) override;
};

DriveBoxWidget::DriveBoxWidget() {
    setEditable(false);
    setIconSize(QSize(16, 16));
    UseListColours(this);
    // The open list is a window of its own, which takes the application's
    // colours unless told otherwise.
    UseListColours(view());
    UseListColours(view()->window());
}

void DriveBoxWidget::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    if (onShown) {
        onShown();
    }
}

// Listed() reads source_, so source_ has to be initialised ahead of drive_.
TDriveComboBox::TDriveComboBox(TComponent* AOwner, VolumeSource volumes)
    : TControl(AOwner, new DriveBoxWidget()), DirList([this] { return dirList_; },
                                                      [this](TDirectoryListBox* const& d) {
                                                          // The link is held at both ends: the old list lets
                                                          // go of this box before the new one is pointed at
                                                          // it. A null d only unlinks.
                                                          if (dirList_) {
                                                              dirList_->driveCombo_ = nullptr;
                                                          }
                                                          dirList_ = d;
                                                          if (d) {
                                                              d->driveCombo_ = this;
                                                          }
                                                      }),
      Drive([this] { return drive_; }, [this](const QString& m) { SetDrive(m); }),
      source_(std::move(volumes)), box_(static_cast<DriveBoxWidget*>(Handle())),
      drive_(VolumeOf(CurrentDirectory(), Listed()).mountPoint) {
    box_->onShown = [this] { Shown(); };
    // activated: every choice of the user's (popup, arrows, wheel, typed
    // letters), never a change made from code.
    QObject::connect(box_, &QComboBox::activated, box_,
                     [this](int row) { Dispatch([this, row] { RowChosen(row); }); });
}

TDriveComboBox::~TDriveComboBox() {
    if (dirList_) {
        dirList_->driveCombo_ = nullptr;
    }
    // Both callbacks capture this, so they are cut here while the widget still exists.
    box_->onShown = nullptr;
    QObject::disconnect(box_, &QComboBox::activated, box_, nullptr);
}

std::vector<TVolume> TDriveComboBox::Listed() const {
    return ListedVolumes(source_ ? source_() : SystemVolumes());
}

std::int32_t TDriveComboBox::Count() const {
    return box_->count();
}

QString TDriveComboBox::RowText(int row) const {
    return box_->itemText(row);
}

std::int32_t TDriveComboBox::ItemIndex() const {
    return box_->currentIndex();
}

void TDriveComboBox::Shown() {
    if (built_) {
        return;
    }
    built_ = true;
    volumes_ = Listed();
    // An empty box makes its first added row current; the blocker keeps that interim choice from
    // being signalled.
    const QSignalBlocker quiet(box_);
    for (const TVolume& v : volumes_) {
        box_->addItem(QIcon(DrivePicture(DriveTypeOf(v))), DriveRowText(v));
    }
    SelectDriveRow();
}

void TDriveComboBox::SelectDriveRow() {
    // With mount points "/" and "/home" and drive_ "/home" the row is 1. A drive that is not
    // listed leaves -1, which selects no row.
    int row = -1;
    for (std::size_t i = 0; i < volumes_.size(); ++i) {
        if (volumes_[i].mountPoint == drive_) {
            row = static_cast<int>(i);
        }
    }
    const QSignalBlocker quiet(box_);
    box_->setCurrentIndex(row);
}

void TDriveComboBox::RowChosen(int row) {
    // The row counts in the volumes read at the first show, which the box still displays.
    if (row >= 0 && row < static_cast<int>(volumes_.size())) {
        SetDrive(volumes_[static_cast<std::size_t>(row)].mountPoint);
    }
}

void TDriveComboBox::SetDrive(const QString& mountPoint) {
    if (mountPoint == drive_) {
        return;
    }
    // The box shows the new drive even when the lists cannot follow it.
    drive_ = mountPoint;
    if (built_) {
        SelectDriveRow();
    }
    if (dirList_) {
        // The volumes are read again, so the list gets the present ones, not those of the first
        // show.
        dirList_->OpenDrive(mountPoint, Listed());
    }
}

// Leaves OpenDrive() out, so that following a folder does not send the list to another one.
void TDriveComboBox::FollowFolder(const QString& folder) {
    const QString mountPoint = VolumeOf(folder, Listed()).mountPoint;
    if (mountPoint != drive_) {
        drive_ = mountPoint;
        if (built_) {
            SelectDriveRow();
        }
    }
}

} // namespace forms
