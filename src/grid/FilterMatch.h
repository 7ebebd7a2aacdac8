#pragma once

#include <string>
#include <string_view>

// The filter bar's matching rule for one column, on UTF-8 text.
//
// Let V be the filter value with its first "*" removed. An empty V lets
// every record pass. A value without "*" on a numeric column passes a field
// whose text equals V byte for byte. Everything else passes a field whose
// text contains V, both folded by foldForFilter().
//
// Works on any bytes: text that is not valid UTF-8 is matched byte for byte
// apart from the folding below.

// Folds for comparison: a-z become A-Z; Á á become A, É é E, Í í I, Ó ó O,
// Ú ú U; ñ becomes Ñ; every other byte stays as it is. Appends to `out`.
void foldForFilter(std::string_view utf8, std::string &out);
std::string foldForFilter(std::string_view utf8);

class FilterMatch
{
public:
    FilterMatch(std::string_view filterValue, bool numericField);

    // True when V is empty: the column does not filter at all.
    bool passesAll() const { return value.empty(); }
    bool matches(std::string_view fieldText) const;

private:
    bool exact = false;
    std::string value;           // V, folded unless the match is exact
    mutable std::string scratch; // the folded field text; one match at a time
};
