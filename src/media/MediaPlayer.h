#pragma once

#include "common/Property.h"
#include "media/FileCheck.h"
#include "media/MediaDevice.h"
#include "media/MediaErrors.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace media {

// The media component: the operations the program uses to play one file at a
// time, with the component's rules on top of a device (the open check, the
// auto-rewind of Play, the Pause toggle, the Resume fallback, the silent
// device errors). It owns its device and at most one open file; it holds its
// own copy of the path, so the lists may move on while a file plays.
//
// Raises EMCIDeviceError for a failed Open (the device's text, or "Unknown
// error code") and "No MCI device open" from Play, Pause, Resume, Stop, the
// Position write and the Length read when nothing is open. Every other
// device failure is only recorded in Error.
//
// UI thread only.
class TMediaPlayer {
public:
    explicit TMediaPlayer(std::unique_ptr<MediaDevice> device);
    ~TMediaPlayer();
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    void Close();
    void Open();
    void Play();
    void Pause();
    void Resume();
    void Stop();

    Property<QString> FileName;
    // The window the picture is drawn in, and the rectangle inside it.
    Property<QWidget*> Display;
    Property<QRect> DisplayRect;
    Property<std::int32_t> Position;
    Property<std::int32_t> Length; // read only
    Property<int> Mode;            // read only
    // Result of the last device command: 0 on success, 1 when refused.
    Property<int> Error; // read only
    // Non-zero while a device is open.
    Property<int> DeviceID; // read only

    bool IsOpen() const { return open_; }
    // Whether `path` is no longer there, or its folder is no longer open to
    // us, looked at off the UI thread for at most `boundMs` (a mount that
    // does not answer counts as there); `idle` runs on the UI thread
    // meanwhile. For a caller that must tell a file taken away from one
    // that failed.
    static bool FileGone(const QString& path, int boundMs, const std::function<void()>& idle);
    // The file's size and last write as a look of at most `boundMs` finds
    // them; nothing for a file that is not there or gave no answer. For a
    // caller that must tell whether a file has changed.
    static std::optional<FileStamp> StampOf(const QString& path, int boundMs,
                                            const std::function<void()>& idle);
    MediaDevice& Device() { return *device_; }
    // The files opened so far; and the pictures handed to the window system
    // by the process so far, with the time of the last one (milliseconds
    // since the Unix epoch, 0 before the first): a picture drawn proves the
    // screen is painted. For the heartbeat and the fleet's figures.
    std::int64_t FilesOpened() const { return filesOpened_; }
    static std::int64_t PicturesDrawn();
    static std::int64_t LastPictureMs();

private:
    void RequireOpen() const;
    void Record(bool ok) { error_ = ok ? 0 : 1; }
    void SetDisplay(QWidget* window);
    void SetDisplayRect(const QRect& rect);
    std::int32_t ReadPosition();
    void Seek(std::int32_t position);
    std::int32_t ReadLength();
    int ReadMode();

    std::unique_ptr<MediaDevice> device_;
    bool open_ = false;
    bool hasVideo_ = false;
    QString fileName_;
    QPointer<QWidget> display_;
    QRect displayRect_;
    int error_ = 0;
    std::int64_t filesOpened_ = 0;
};

} // namespace media
