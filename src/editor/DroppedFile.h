#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A dropped file's bytes as editor text: a leading UTF-8 byte-order mark is
// dropped, the rest is read as UTF-8; bytes that are not valid UTF-8 make the
// whole file read as Latin-1 instead, so no byte is lost either way.
QString decodeDroppedFile(const QByteArray &bytes);

// The lines of the file at `path`, split as fileLines (EditorText.h) does.
// Throws Exception "Cannot open file <path>" when it cannot be read.
QStringList loadFileLines(const QString &path);
