#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A dropped file's bytes as editor text: a leading UTF-8 byte-order mark is
// dropped, the rest is read as UTF-8; bytes that are not valid UTF-8 make the
// whole file read as Latin-1 instead, so no byte is lost either way.
QString decodeDroppedFile(const QByteArray &bytes);

// The editor lines of a loaded file: split at CR LF, lone CR and lone LF,
// each break starting a new line, so a file that ends with a break gets an
// empty last line. An empty file gives no lines.
QStringList fileLines(const QString &content);

// The lines of the file at `path`. Throws Exception "Cannot open file <path>"
// when the file cannot be opened or read.
QStringList loadFileLines(const QString &path);
