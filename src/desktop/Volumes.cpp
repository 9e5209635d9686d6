/*
 * Turns the mounted file systems into drives a user can pick from. SystemVolumes reads the mounts,
 * ListedVolumes reduces them to one sorted row per mount point, and VolumeOf finds the one a
 * folder lies on; DriveTypeOf sorts a volume into a kind, which decides the text DriveRowText
 * gives it. Apart from SystemVolumes these work only on the volumes handed to them. While a
 * ScopedSystemVolumes lives, its list replaces the machine's through a pointer shared by the whole
 * process and not locked.
 */
#include "desktop/Volumes.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <utility>

namespace forms {

namespace {

// File systems that hold no files of the user's: kernel interfaces and
// the like.
const QSet<QString>& PseudoTypes() {
    static const QSet<QString> types = {
        QStringLiteral("proc"),        QStringLiteral("sysfs"),
        QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("devpts"),      QStringLiteral("devtmpfs"),
        QStringLiteral("mqueue"),      QStringLiteral("debugfs"),
        QStringLiteral("tracefs"),     QStringLiteral("securityfs"),
        QStringLiteral("pstore"),      QStringLiteral("bpf"),
        QStringLiteral("configfs"),    QStringLiteral("fusectl"),
        QStringLiteral("hugetlbfs"),   QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("selinuxfs"),   QStringLiteral("rpc_pipefs"),
        QStringLiteral("nsfs"),        QStringLiteral("rootfs"),
        QStringLiteral("nfsd"),        QStringLiteral("fuse.gvfsd-fuse"),
        QStringLiteral("fuse.portal"),
    };
    return types;
}

// Never destroyed: a folder watch's thread asks for it, and one may still
// be running while the process exits.
const QSet<QString>& NetworkTypes() {
    static const auto* const types = new QSet<QString>{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),        QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("coda"),        QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),  QStringLiteral("9p"),          QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.rclone"), QStringLiteral("davfs"),
        QStringLiteral("lustre"),
    };
    return *types;
}

// The kernel's removable flag of the disk a device node belongs to.
bool IsRemovableDevice(const QString& device) {
    if (!device.startsWith(QLatin1String("/dev/"))) {
        return false;
    }
    // Links are resolved because /sys/class/block goes by the kernel's names: /dev/mapper/data may
    // turn into /dev/dm-0, which is looked up as dm-0.
    const QString node = QFileInfo(device).canonicalFilePath();
    if (node.isEmpty()) {
        return false;
    }
    // The entry in /sys/class/block is itself a link into the device tree, where a partition's
    // folder lies inside its disk's. Only the resolved path makes the parent step below work:
    // .../block/sdb/sdb1 becomes .../block/sdb, which has the removable file.
    QString sys = QFileInfo(QStringLiteral("/sys/class/block/") + QFileInfo(node).fileName())
                      .canonicalFilePath();
    if (sys.isEmpty()) {
        return false;
    }
    if (QFile::exists(sys + QStringLiteral("/partition"))) {
        sys = QFileInfo(sys).path(); // the partition's disk
    }
    QFile flag(sys + QStringLiteral("/removable"));
    // The kernel ends the value with a newline, hence the trim. A flag that cannot be read counts
    // as not removable.
    return flag.open(QIODevice::ReadOnly) && flag.readAll().trimmed() == "1";
}

// Whether the folder is the mount point or lies below it. The character after the prefix must be a
// slash: /media/usb matches /media/usb/films but not /media/usb2. The root is taken by itself, as
// its own slash is already part of the prefix.
bool OnPath(const QString& mountPoint, const QString& folder) {
    return mountPoint == u'/' || folder == mountPoint ||
           (folder.startsWith(mountPoint) && folder.size() > mountPoint.size() &&
            folder[mountPoint.size()] == u'/');
}

// The list a ScopedSystemVolumes holds, null for the machine's.
const std::vector<TVolume>* standInVolumes = nullptr;

} // namespace

ScopedSystemVolumes::ScopedSystemVolumes(std::vector<TVolume> volumes)
    : outer_(standInVolumes), volumes_(std::move(volumes)) {
    // Points into this object, so it must stay where it is while in force. Scopes may nest, and
    // must end in the reverse order, since each puts back the list it found.
    standInVolumes = &volumes_;
}

ScopedSystemVolumes::~ScopedSystemVolumes() {
    standInVolumes = outer_;
}

std::vector<TVolume> SystemVolumes() {
    if (standInVolumes) {
        return *standInVolumes;
    }
    std::vector<TVolume> out;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes()) {
        // A file bind-mounted over another (containers do this) is no volume.
        if (!QFileInfo(s.rootPath()).isDir()) {
            continue;
        }
        TVolume v;
        v.mountPoint = s.rootPath();
        v.fsType = QString::fromLatin1(s.fileSystemType());
        v.label = s.name();
        v.device = QString::fromLocal8Bit(s.device());
        v.removable = IsRemovableDevice(v.device);
        out.push_back(std::move(v));
    }
    return out;
}

// The file system's type is asked before the removable flag, so a disc with iso9660 is dtCDROM
// even where its drive reports itself removable. An unknown type falls through to the flag.
TDriveType DriveTypeOf(const TVolume& v) {
    const QString type = v.fsType.toLower();
    if (NetworkTypes().contains(type)) {
        return dtNetwork;
    }
    if (type == QLatin1String("iso9660") || type == QLatin1String("udf")) {
        return dtCDROM;
    }
    if (type == QLatin1String("tmpfs") || type == QLatin1String("ramfs")) {
        return dtRAMDisk;
    }
    return v.removable ? dtRemovable : dtFixed;
}

QString DriveRowText(const TVolume& v) {
    switch (DriveTypeOf(v)) {
    case dtRemovable:
        return v.mountPoint;
    case dtNetwork:
        if (!v.device.isEmpty()) {
            return v.mountPoint + u' ' + v.device.toLower();
        }
        // A network volume without a device name gets the label form below, like a fixed one:
        // "/data" with the label "Films" reads "/data [films]", and without a label "/data []".
        break;
    default:
        break;
    }
    return v.mountPoint + QStringLiteral(" [") + v.label.toLower() + u']';
}

std::vector<TVolume> ListedVolumes(const std::vector<TVolume>& mounted) {
    // One row per mount point: the volume mounted last is the one seen there.
    std::vector<TVolume> out;
    // Walked from the last mount back, so the first one met for a mount point is the one to keep:
    // with ext4 and later nfs on /mnt, the nfs row stays.
    for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) {
        // Skipped entries do not count as seen, so an autofs mount on /net does not displace an
        // nfs volume on the same path.
        if (PseudoTypes().contains(it->fsType.toLower()) || it->mountPoint.isEmpty()) {
            continue;
        }
        const bool seen = std::any_of(out.begin(), out.end(), [&](const TVolume& v) {
            return v.mountPoint == it->mountPoint;
        });
        if (!seen) {
            out.push_back(*it);
        }
    }
    std::sort(out.begin(), out.end(), [](const TVolume& a, const TVolume& b) {
        return QString::compare(a.mountPoint, b.mountPoint, Qt::CaseSensitive) < 0;
    });
    return out;
}

TVolume VolumeOf(const QString& folder, const std::vector<TVolume>& volumes) {
    const TVolume* best = nullptr;
    for (const TVolume& v : volumes) {
        // The longest matching mount point wins: with / and /media/usb mounted, /media/usb/films
        // belongs to /media/usb. Of two equal ones the earlier in the list stays, and where none
        // matches the result is a default TVolume.
        if (OnPath(v.mountPoint, folder) &&
            (!best || v.mountPoint.size() > best->mountPoint.size())) {
            best = &v;
        }
    }
    return best ? *best : TVolume{};
}

} // namespace forms
