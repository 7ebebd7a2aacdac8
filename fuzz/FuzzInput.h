#pragma once

#include <QString>
#include <QStringList>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

// Turns the fuzzer's bytes into the texts a user could type. Most characters
// come from a small set that matters to our parsers (quotes, separators,
// blanks, line breaks, NUL, surrogate halves), the rest are any UTF-16 unit,
// so short inputs already reach the interesting paths.
inline QChar fuzzChar(FuzzedDataProvider &in)
{
    static const char16_t special[]
        = {u';', u'=',  u'"', u'\'', u' ', u'\t', u'\r', u'\n', u'{',      u'}',      u'-',   u'/',
           u'*', u'\0', u'a', u'D',  u'e', u's',  u'c',  u'P',  u'\u00e9', u'\u202f', 0xd800, 0xdc00};
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 2 * std::size(special))
        return QChar(special[pick % std::size(special)]);
    if (pick < 240)
        return QChar(char16_t(0x20 + pick % 0x5f)); // printable ASCII
    return QChar(in.ConsumeIntegral<char16_t>());
}

inline QString fuzzString(FuzzedDataProvider &in, int maxLength = 64)
{
    const int n = in.ConsumeIntegralInRange(0, maxLength);
    QString s;
    for (int i = 0; i < n && in.remaining_bytes(); ++i)
        s += fuzzChar(in);
    return s;
}

// Fails the run with a message that names what differed; the fuzzer keeps
// the input that did it.
#define FUZZ_CHECK(cond, what)                                                                                         \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "property violated: %s\n", what);                                                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
