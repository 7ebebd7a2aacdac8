#include "dataaccess/odbc/OdbcText.h"

#include <QStringDecoder>
#include <cstdint>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>

namespace {
// True when no bit of `mask` is set in `v` (SSE4.1 has an instruction for it).
inline bool noneSet(__m128i v, __m128i mask)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), _mm_setzero_si128())) == 0xFFFF;
}
} // namespace
#endif

namespace {

// Units per step of the run of ASCII below.
constexpr std::size_t kAsciiStep = 16;

// Converts the run of ASCII that starts at `i`, kAsciiStep units at a time,
// and returns where it ends: most text a driver gives as UTF-16 is ASCII,
// and a unit at a time was a tenth of a long-text fetch.
std::size_t asciiRun(const char16_t *in, std::size_t units, std::size_t i, char *&o)
{
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(std::int16_t(0xFF80));
    for (; i + kAsciiStep <= units; i += kAsciiStep) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i + 8));
        if (!noneSet(_mm_or_si128(a, b), high))
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(a, b));
        o += kAsciiStep;
    }
#else
    for (; i + kAsciiStep <= units; i += kAsciiStep) {
        char16_t any = 0;
        for (std::size_t k = 0; k < kAsciiStep; ++k)
            any |= in[i + k];
        if (any >= 0x80)
            break;
        for (std::size_t k = 0; k < kAsciiStep; ++k)
            o[k] = char(in[i + k]);
        o += kAsciiStep;
    }
#endif
    return i;
}

} // namespace

std::size_t utf16ToUtf8(const char16_t *in, std::size_t units, char *out)
{
    char *o = out;
    std::size_t i = 0;
    // Where the next run of ASCII is looked for: a step that found other
    // characters is followed by a step's worth a unit at a time, so text
    // without runs of ASCII is not looked at twice.
    std::size_t nextRun = 0;
    while (i < units) {
        if (i >= nextRun) {
            i = asciiRun(in, units, i, o);
            nextRun = i + kAsciiStep;
            if (i == units)
                break;
        }
        char32_t c = in[i++];
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i < units && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
                *o++ = char(0xF0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3F));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
                continue;
            }
            c = 0xFFFD;
        }
        *o++ = char(0xE0 | (c >> 12));
        *o++ = char(0x80 | ((c >> 6) & 0x3F));
        *o++ = char(0x80 | (c & 0x3F));
    }
    return std::size_t(o - out);
}

namespace {

// MariaDB's names whose converter goes by another name; any other name is
// looked up as it is ("cp1251", "cp850", "gbk", "big5", ...).
constexpr std::pair<const char *, const char *> kConverterNames[] = {
    {"ascii", "US-ASCII"},   {"latin2", "ISO-8859-2"}, {"latin5", "ISO-8859-9"},  {"latin7", "ISO-8859-13"},
    {"greek", "ISO-8859-7"}, {"hebrew", "ISO-8859-8"}, {"koi8r", "KOI8-R"},       {"koi8u", "KOI8-U"},
    {"sjis", "Shift_JIS"},   {"cp932", "windows-31j"}, {"ujis", "EUC-JP"},        {"euckr", "EUC-KR"},
    {"gb2312", "GB2312"},    {"tis620", "TIS-620"},    {"macroman", "macintosh"}, {"ucs2", "UTF-16BE"},
    {"utf16", "UTF-16BE"},   {"utf16le", "UTF-16LE"},  {"utf32", "UTF-32BE"},
};

// Windows-1252's bytes 0x80 to 0x9F; the unassigned ones keep their C1 code.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::optional<TextCharset> TextCharset::fromMariaDbName(const QString &name)
{
    const QString n = name.trimmed().toLower();
    TextCharset cs;
    cs.label = n;
    if (n.startsWith(QLatin1String("utf8"))) // utf8, utf8mb3, utf8mb4
        return cs;
    if (n == QLatin1String("latin1")) {
        cs.kind = Kind::Latin1;
        return cs;
    }
    if (n.isEmpty() || n == QLatin1String("binary") || n == QLatin1String("null"))
        return std::nullopt; // each column's own character set: nothing to read them by
    cs.kind = Kind::Named;
    cs.codecName = n.toLatin1();
    for (const auto &[maria, codec] : kConverterNames) {
        if (n == QLatin1String(maria))
            cs.codecName = codec;
    }
    if (!QStringDecoder(cs.codecName.constData()).isValid())
        return std::nullopt;
    return cs;
}

struct CharsetToUtf8::Converter {
    QStringDecoder decoder;
};

CharsetToUtf8::CharsetToUtf8(const TextCharset &charset) : kind(charset.kind)
{
    if (kind == TextCharset::Kind::Named)
        converter = new Converter{QStringDecoder(charset.codecName.constData())};
}

CharsetToUtf8::~CharsetToUtf8()
{
    delete converter;
}

std::string_view CharsetToUtf8::convert(std::string_view in, std::string &scratch)
{
    switch (kind) {
    case TextCharset::Kind::Utf8: return in;
    case TextCharset::Kind::Latin1: {
        if (scratch.size() < in.size() * 3)
            scratch.resize(in.size() * 3);
        char *o = scratch.data();
        for (const char ch : in) {
            const auto b = std::uint8_t(ch);
            if (b < 0x80) {
                *o++ = ch;
                continue;
            }
            const char16_t c = b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
            o += utf16ToUtf8(&c, 1, o);
        }
        return std::string_view(scratch.data(), std::size_t(o - scratch.data()));
    }
    case TextCharset::Kind::Named: break;
    }
    converter->decoder.resetState();
    const QString text = converter->decoder.decode(QByteArrayView(in.data(), qsizetype(in.size())));
    const QByteArray utf8 = text.toUtf8();
    scratch.assign(utf8.constData(), std::size_t(utf8.size()));
    return scratch;
}
