#pragma once

#include <QString>
#include <functional>
#include <vector>

// The volumes the drive box lists: where they come from, which of them are
// listed, what kind each is and how its row reads. Apart from
// SystemVolumes, which asks the system for its mounts, these are pure.
namespace forms {

// A mounted volume as the drive box sees it.
struct TVolume {
    QString mountPoint;
    QString fsType;
    QString label;
    QString device; // the block device, or the network source
    bool removable = false;
};

// Where a drive box takes the mounted volumes from, each time it asks.
using VolumeSource = std::function<std::vector<TVolume>()>;

// QStorageInfo's volumes whose mount point is a folder, with the kernel's
// removable flag of their disk, in the system's mount order; or the list a
// ScopedSystemVolumes put in their place.
std::vector<TVolume> SystemVolumes();

// For tests of the program's own drive box, which takes SystemVolumes:
// while one lives, SystemVolumes gives `volumes` instead of the machine's
// mounts, which differ from machine to machine (a container may have no
// volume the box lists). UI thread only; they nest.
class ScopedSystemVolumes {
public:
    explicit ScopedSystemVolumes(std::vector<TVolume> volumes);
    ~ScopedSystemVolumes();
    ScopedSystemVolumes(const ScopedSystemVolumes&) = delete;
    ScopedSystemVolumes& operator=(const ScopedSystemVolumes&) = delete;

private:
    const std::vector<TVolume>* outer_;
    std::vector<TVolume> volumes_;
};

enum TDriveType { dtRemovable, dtFixed, dtNetwork, dtCDROM, dtRAMDisk };
TDriveType DriveTypeOf(const TVolume& v);
// The row text: mount point, a blank and the label in brackets, lower
// case; the network source instead for a network volume; the mount point
// alone for a removable one.
QString DriveRowText(const TVolume& v);
// The volumes to list out of the mounted ones (in mount order): the pseudo
// file systems left out, one per mount point (the last mounted), ordered by
// mount point.
std::vector<TVolume> ListedVolumes(const std::vector<TVolume>& mounted);
// The volume that holds `folder` (the longest mount point on its path);
// empty mount point when none does.
TVolume VolumeOf(const QString& folder, const std::vector<TVolume>& volumes);

} // namespace forms
