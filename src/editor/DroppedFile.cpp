#include "editor/DroppedFile.h"

#include "dataaccess/Errors.h"
#include "editor/EditorText.h"

#include <QFile>
#include <QStringDecoder>

QString decodeDroppedFile(const QByteArray &bytes)
{
    static const QByteArray Bom("\xEF\xBB\xBF");
    const QByteArray body = bytes.startsWith(Bom) ? bytes.mid(Bom.size()) : bytes;
    // ConvertInitialBom: a second mark is the file's own content; keep it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(body);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

QStringList loadFileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1").arg(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot open file %1").arg(path));
    return fileLines(decodeDroppedFile(bytes));
}
