#pragma once

#include <QString>
#include <vector>

// The automatic column width rule, free of widgets so it can be tested with
// widths we choose.

// What one column asks for: the pixel width of its title's longest word and
// of its value in the current record (0 when no record is current).
struct AutoWidthColumn {
    int titleWordWidth = 0;
    int valueWidth = 0;
};

// Widths that share `space` among the columns: each column's wider request
// times one common factor (space / sum of requests, or 1 when the sum is 0),
// fraction cut off. The product is taken exactly in integers, so a request
// that fits the space exactly is not lost to rounding. A space below 0
// gives every column width 0 rather than a negative width.
std::vector<int> autoWidths(const std::vector<AutoWidthColumn> &columns, int space);

// The space the columns have to share: the grid's outer width less the frame
// on both sides, one grid line per column plus one (the indicator column's),
// the vertical scroll bar while shown, and the indicator column.
int autoWidthSpace(int gridWidth, int frameWidth, int gridLineWidth, int columnCount, int verticalScrollBarWidth,
                   int indicatorWidth);

// The word of a title that counts for its width: pieces are cut after each
// space, so every piece but the last carries its following space; the first
// piece with the most characters wins. Empty for an empty title.
QString longestTitleWord(const QString &title);
