#include "grid/FilterMatch.h"

namespace {

// The second byte of the two-byte UTF-8 forms that fold, and what they fold
// to: a single ASCII letter, or (for ñ) the second byte of Ñ.
char foldLatin1Supplement(unsigned char second, bool &singleByte)
{
    singleByte = true;
    switch (second) {
    case 0x81:
    case 0xA1: return 'A'; // Á á
    case 0x89:
    case 0xA9: return 'E'; // É é
    case 0x8D:
    case 0xAD: return 'I'; // Í í
    case 0x93:
    case 0xB3: return 'O'; // Ó ó
    case 0x9A:
    case 0xBA: return 'U';                            // Ú ú
    case 0xB1: singleByte = false; return char(0x91); // ñ -> Ñ
    default: singleByte = false; return char(second);
    }
}

} // namespace

void foldForFilter(std::string_view in, std::string &out)
{
    out.reserve(out.size() + in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c >= 'a' && c <= 'z') {
            out.push_back(char(c - 'a' + 'A'));
        } else if (c == 0xC3 && i + 1 < in.size() && (static_cast<unsigned char>(in[i + 1]) & 0xC0) == 0x80) {
            bool single = false;
            const char folded = foldLatin1Supplement(static_cast<unsigned char>(in[i + 1]), single);
            if (!single)
                out.push_back(char(c));
            out.push_back(folded);
            ++i;
        } else {
            out.push_back(char(c));
        }
    }
}

std::string foldForFilter(std::string_view utf8)
{
    std::string out;
    foldForFilter(utf8, out);
    return out;
}

FilterMatch::FilterMatch(std::string_view filterValue, bool numericField)
{
    const std::size_t star = filterValue.find('*');
    std::string v(filterValue);
    if (star != std::string_view::npos)
        v.erase(star, 1);
    exact = numericField && star == std::string_view::npos;
    value = exact ? std::move(v) : foldForFilter(v);
}

bool FilterMatch::matches(std::string_view fieldText) const
{
    if (value.empty())
        return true;
    if (exact)
        return fieldText == value;
    if (fieldText.size() < value.size())
        return false; // folding never makes a text longer
    scratch.clear();
    foldForFilter(fieldText, scratch);
    return std::string_view(scratch).find(value) != std::string_view::npos;
}
