#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace media {

class PlaybackState;
class StreamLength;

// The open file's length where the container gives none to trust: none, one
// the file's kind only guesses from its bit rate, one from a header that a
// file may not bear out (an AVI's), and one that may have missed the file's
// timestamps starting again are measured from the streams
// on a thread of their own (StreamLength), and the transport reports a length
// ahead of the position until the measure comes in; nothing waits for it.
//
// Threading: UI thread only; the measure's thread is StreamLength's.
class MpvLengthMeasure {
public:
    // Whether the container's length is only ever a guess for this kind of
    // file (bare elementary streams).
    static bool Guessed(const QString& format);

    // A file was opened: measures it when its length is unknown (`known`:
    // the engine gave one, and the file's header does not say it has none)
    // or may be wrong.
    void start(const QByteArray& file, const QString& format, bool known);
    // The file it measures is not the open one any more.
    void drop();
    // Hands the measure to `state` once it is there.
    void take(PlaybackState& state);

private:
    std::shared_ptr<StreamLength> scan_;
};

} // namespace media
