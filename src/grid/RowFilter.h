#pragma once

#include <QString>
#include <vector>

class ResultSet;

// One column's filter value, by the index of the field it filters.
struct FieldFilter {
    int field = -1;
    QString value;
};

// The records of `result` that pass every filter (FilterMatch, numeric
// fields by their kind), as ascending record numbers. Compares each field's
// text in its editing form, so binary values by their hex digits and nulls
// as the empty text. The result itself is left untouched.
std::vector<int> filterRecords(const ResultSet &result, const std::vector<FieldFilter> &filters);
