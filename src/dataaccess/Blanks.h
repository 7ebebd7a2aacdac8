#pragma once

#include <QString>

// A blank is any character with a code of 0x20 or below: the space, the tab,
// CR, LF and every other control character. Every trimming step of the
// program removes exactly these, through the helpers below.
inline bool isBlank(QChar c)
{
    return c.unicode() <= 0x20;
}

// The same for a byte of 8-bit or UTF-8 text.
inline bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

inline QString trimBlanksLeft(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isBlank(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

inline QString trimBlanksRight(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

inline QString trimBlanks(const QString &text)
{
    return trimBlanksRight(trimBlanksLeft(text));
}
