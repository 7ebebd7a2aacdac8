#include "editor/DroppedFile.h"

#include "dataaccess/Errors.h"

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

QStringList fileLines(const QString &content)
{
    QStringList lines;
    if (content.isEmpty())
        return lines;
    qsizetype start = 0;
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = content.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(content.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && content.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(content.mid(start));
    return lines;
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
