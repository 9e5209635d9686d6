#pragma once

// The small pictures of the file controls, 16 x 16: the style's own where
// it has one, painted here where it has none. Internal to the form layer.

#include "forms/FileCtrl.h"

#include <QPixmap>

namespace forms {

QPixmap FolderPicture(TDirectoryListBox::RowKind kind);
QPixmap DrivePicture(TDriveType type);

} // namespace forms
