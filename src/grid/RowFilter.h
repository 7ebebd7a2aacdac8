#pragma once

#include "grid/ShownRecords.h"

#include <QString>
#include <vector>

class ResultSet;

// One column's filter value, by the index of the field it filters.
struct FieldFilter {
    int field = -1;
    QString value;
};

// The records of `result` that pass every filter (FilterMatch, numeric
// fields by their kind), as ascending record numbers. Compares each value's
// text in its editing form, by the value's own sort as the grid shows it:
// binary values by their hex digits, nulls as the empty text, and a leading
// U+FEFF as part of the text. The result itself is left untouched.
RecordList filterRecords(const ResultSet &result, const std::vector<FieldFilter> &filters);
