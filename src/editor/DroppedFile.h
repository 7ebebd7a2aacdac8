#pragma once

#include <QByteArray>
#include <QString>

// A dropped file's bytes as editor text. A UTF-16 byte-order mark (LE or BE)
// makes the rest read as UTF-16 of that order. Otherwise a leading UTF-8
// mark is dropped and the rest read as UTF-8; bytes that are not valid UTF-8
// make the whole file read as Latin-1 instead, so no byte is lost either way.
// The editor takes its text as a C string, so a NUL would silently cut it
// there: a text holding a NUL throws Exception naming `path` and the NUL's
// byte offset in the file.
QString decodeDroppedFile(const QByteArray &bytes, const QString &path);

// The decoded content of the file at `path` (see decodeDroppedFile).
// Throws Exception "Cannot open file <path>" when it cannot be read, and
// decodeDroppedFile's error when it holds a NUL.
QString loadFileText(const QString &path);
