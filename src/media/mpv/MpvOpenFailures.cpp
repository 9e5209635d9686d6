/*
 * Turns the engine's end of a load, or the file check's verdict, into one of the header's fixed
 * texts, with an empty string where no cause is named.
 */
#include "media/mpv/MpvOpenFailures.h"

#include <mpv/client.h>

namespace media::open_failure {

QString FromLoadEnd(int reason, int error) {
    if (reason == MPV_END_FILE_REASON_REDIRECT) {
        return kNotMedia; // a playlist or a folder, not media of its own
    }
    // The load being judged has failed, so an end of file here means that nothing in it could be
    // played.
    if (reason == MPV_END_FILE_REASON_EOF) {
        return kNoStream;
    }
    if (reason != MPV_END_FILE_REASON_ERROR) {
        return {};
    }
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
        return kNotMedia;
    case MPV_ERROR_NOTHING_TO_PLAY:
        return kNoStream;
    case MPV_ERROR_LOADING_FAILED:
        return kUnreadable;
    case MPV_ERROR_AO_INIT_FAILED:
        return kAudioFailed;
    case MPV_ERROR_VO_INIT_FAILED:
        return kVideoFailed;
    default:
        return {};
    }
}

QString FromFileCheck(FileVerdict verdict) {
    switch (verdict) {
    case FileVerdict::Playable:
        return {};
    case FileVerdict::NotFound:
        return kNotFound;
    case FileVerdict::PermissionDenied:
        return kPermissionDenied;
    case FileVerdict::NotMedia:
        return kNotMedia; // a folder, a pipe, a device, nothing at all
    case FileVerdict::TimedOut:
        return kTimedOut;
    case FileVerdict::Unreadable:
        break;
    }
    // Unreadable leaves the switch to end here, as does a value that matches no case, so each path
    // returns something.
    return kUnreadable;
}

} // namespace media::open_failure
