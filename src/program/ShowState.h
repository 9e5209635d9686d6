#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// What the show and the kiosk session tell each other across a restart of
// the player: the show writes the name of each file it opens where the
// session can read it after a crash, and a show started again resumes at
// the entry after that file, so that a file that brings the player down is
// not played again and again.
namespace program {

// The variable that names the state file; unset, nothing is written.
inline constexpr char kShowStateVariable[] = "VIDEOPLAYER_SHOW_STATE";

// Replaces the file `path` with `content` in one step: the content goes to a
// file beside it first, which is then renamed over it, so that a reader
// (or a crash halfway) sees the old content or the new, never a part.
// False when either step failed; the temporary file is removed then.
bool ReplaceFileContent(const QByteArray& path, const QByteArray& content);

// The state file the environment names, written once per change of file.
class ShowStateFile {
public:
    // Takes the path from the environment.
    ShowStateFile();
    explicit ShowStateFile(QByteArray path) : path_(std::move(path)) {}

    // The show opens `file` (an absolute name, as file_names carries it):
    // the name as file_names::EscapeForLine writes it and a newline become
    // the state file's content, unless the file is the one written last.
    // The file is one line whatever the name (a newline, bytes that are not
    // UTF-8), and its line is the name as the operator's log writes it.
    void Note(const QString& file);

private:
    QByteArray path_;
    QString last_;
};

// The name a state file holds, as file_names carries it: what Note wrote.
// Empty when the file cannot be read, is not one whole line, or holds no
// absolute name.
QString ReadStateFile(const QByteArray& path);

// The entry a show resumes at after `name`: the one that follows it in
// `items` (the file list's entries, in the list's order), the first after
// the last; when `name` is no longer listed, the first entry that sorts
// after it in the list's order, again the first when none does. -1 for an
// empty list.
std::int32_t EntryAfter(const QStringList& items, const QString& name);

} // namespace program
