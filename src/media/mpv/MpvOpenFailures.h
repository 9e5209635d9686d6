#pragma once

#include "media/FileCheck.h"

#include <QString>

// The texts a failed open of the libmpv device gives, one per cause, and the
// cause the engine's or the file system's verdict names.
namespace media::open_failure {

inline constexpr const char* kNotFound = "File not found";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kNotMedia = "Not a media file";
inline constexpr const char* kNoStream = "No playable stream";
inline constexpr const char* kTimedOut = "Timed out opening the file";
inline constexpr const char* kUnreadable = "The file could not be read";
inline constexpr const char* kAudioFailed = "The sound output could not be started";
inline constexpr const char* kVideoFailed = "The video output could not be started";

// What a failed load's end (the engine's reason and error) says about the
// file; empty when it names no cause.
QString FromLoadEnd(int reason, int error);
// A precise cause from the file system, before the engine is asked; empty
// when the file looks like something the engine may read.
QString FromFileCheck(FileVerdict verdict);

} // namespace media::open_failure
