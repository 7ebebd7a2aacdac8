#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A SQL file opened into the editor with Ctrl+O and saved with Ctrl+S: how
// its text goes back to the disk. The editor itself writes CR LF between
// lines; a saved file gets the line breaks it had when it was opened.
enum class LineBreak { Lf, CrLf, Cr };

// The break of a file's decoded text: that of its first line break; LF for a
// text without any (and for a new file).
LineBreak lineBreakOf(const QString &content);

// The editor's text (UTF-8) as a file's bytes: UTF-8 without a byte-order
// mark, every break (CR LF, lone CR, lone LF) written as `lineBreak`.
QByteArray sqlFileBytes(QByteArrayView editorUtf8, LineBreak lineBreak);

// Puts `bytes` in place of the file at `path`, or creates it, atomically: a
// temporary file in the same folder is written, synced to the disk and then
// renamed over the target (a symbolic link's target, for a link), so the
// target holds either its old content or the whole new one, whatever
// happens. It gets the old file's permissions. Throws Exception naming the
// file and the system's reason; the old file is then as it was and no
// temporary file stays behind.
void saveFileAtomically(const QString &path, const QByteArray &bytes);
