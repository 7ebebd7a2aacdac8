#include "dataaccess/ConnectionString.h"

#include "dataaccess/Blanks.h"

#include <QStringList>

namespace {
struct Segment {
    qsizetype begin; // the pair's raw text in the string, without its ";"
    qsizetype end;
    QString keyword;
    QString value;
    bool hasEquals;
};

// Cuts the string into its ";"-separated pairs. A value whose first
// non-blank character is a double quote runs to the matching quote ("" is
// one quote inside it), so it may hold ";"; without a closing quote it runs
// to the end of the string. Other values are taken as they stand.
std::vector<Segment> segments(const QString &text)
{
    std::vector<Segment> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        Segment s{i, i, {}, {}, false};
        qsizetype eq = i;
        while (eq < n && text[eq] != QLatin1Char('=') && text[eq] != QLatin1Char(';'))
            ++eq;
        s.keyword = trimBlanks(text.mid(i, eq - i));
        if (eq >= n || text[eq] == QLatin1Char(';')) {
            s.end = eq;
            out.push_back(s);
            i = eq + 1;
            continue;
        }
        s.hasEquals = true;
        qsizetype v = eq + 1;
        qsizetype q = v;
        while (q < n && isBlank(text[q]))
            ++q;
        qsizetype j;
        if (q < n && text[q] == QLatin1Char('"')) {
            j = q + 1;
            while (j < n) {
                if (text[j] == QLatin1Char('"')) {
                    if (j + 1 < n && text[j + 1] == QLatin1Char('"')) {
                        s.value += QLatin1Char('"');
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                s.value += text[j++];
            }
            // Anything between the closing quote and the next ";" is ignored.
            while (j < n && text[j] != QLatin1Char(';'))
                ++j;
        } else {
            j = v;
            while (j < n && text[j] != QLatin1Char(';'))
                ++j;
            s.value = text.mid(v, j - v);
        }
        s.end = j;
        out.push_back(s);
        i = j + 1;
    }
    // A trailing ";" ends an empty last pair; keeping it lets
    // withoutPassword() give the rest back unchanged.
    if (n > 0 && text[n - 1] == QLatin1Char(';') && !out.empty() && out.back().end == n - 1)
        out.push_back(Segment{n, n, {}, {}, false});
    return out;
}

bool isPasswordKeyword(const QString &keyword)
{
    return keyword.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
           || keyword.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0;
}
} // namespace

std::vector<std::pair<QString, QString>> splitConnectionString(const QString &text)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const Segment &s : segments(text))
        if (s.hasEquals && !s.keyword.isEmpty())
            pairs.emplace_back(s.keyword, s.value);
    return pairs;
}

ConnectionParams parseConnectionString(const QString &text)
{
    ConnectionParams p;
    for (const auto &pair : splitConnectionString(text)) {
        const QString &key = pair.first;
        const QString &value = pair.second;
        auto is = [&key](const char *name) { return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        if (is("Provider"))
            p.provider = value;
        else if (is("Persist Security Info"))
            p.persistSecurityInfo = value;
        else if (is("User ID"))
            p.userId = value;
        else if (is("Password"))
            p.password = value;
        else if (is("Data Source"))
            p.dataSource = value;
    }
    return p;
}

QString withoutPassword(const QString &text)
{
    QStringList kept;
    for (const Segment &s : segments(text))
        if (!(s.hasEquals && isPasswordKeyword(s.keyword)))
            kept << text.mid(s.begin, s.end - s.begin);
    return kept.join(QLatin1Char(';'));
}
