#pragma once

#include "grid/GridPositions.h"
#include "grid/ShownRecords.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ResultSet;

// How a record search compares a field's text with the value.
enum class SearchMode {
    Beginning, // "At a beginning of string": the text begins with the value
    Exact,     // "Exactly coincidence": the text equals the value
    AnyPart,   // "Any position": the text contains the value
};

struct RecordSearch {
    QString value;
    int field = -1; // the field to compare, or -1 for every field in order
    bool caseSensitive = false;
    SearchMode mode = SearchMode::Beginning;
    bool fromCurrent = false; // start after the current record, not at the first
};

// True when the search goes the locate way: one field, from the first
// record, not "Any position". It then leaves the current record alone when
// nothing matches; a scan ends on the last record instead.
bool usesLocate(const RecordSearch &search);

// Compares one field text (UTF-8) with the value by mode and case. Without
// case sensitivity, case is ignored by Unicode case folding; pure ASCII
// texts take a fast path with the same outcome. A leading U+FEFF counts as
// a character of the text, as it does in the grid.
class SearchMatch
{
public:
    SearchMatch(const QString &value, SearchMode mode, bool caseSensitive);
    bool matches(std::string_view fieldText) const;
    // False when no number's text can hold the value, so a scan need not
    // write it: that text has only digits, signs, a point, an exponent and
    // the letters of Inf and NaN, and every mode looks for the whole value.
    bool mayMatchNumber() const { return numberValue; }

private:
    SearchMode mode;
    bool caseSensitive;
    bool asciiValue;
    bool numberValue;
    std::string value; // UTF-8; lower-case ASCII when it is ASCII and case is ignored
    QString folded;    // the value case-folded, for the general path
};

// Searches the records of `result` that the grid shows (`shown`); the
// current record is given, and the answer made, as a position among them.
// Returns the position that becomes current, or none when the current
// record stays (locate without a match, or no records). Each value is
// compared in its editing form, by its own sort (binary as hex), with a
// leading U+FEFF as part of its text.
std::optional<ShownPosition> findRecord(const ResultSet &result, ShownRecords shown,
                                        std::optional<ShownPosition> current, const RecordSearch &search);
