#pragma once

#include <Qsci/qscilexersql.h>

#include <QColor>
#include <QFont>

// SQL highlighting for the Oracle dialect, with our own word lists
// (editor/OracleKeywords.h). Words of every list but the exceptions are bold,
// exceptions italic, comments green italic, string literals navy; every other
// token is plain in the editor's font and colours.
class OracleSqlLexer : public QsciLexerSQL
{
    Q_OBJECT

public:
    // Keyword sets of the SQL lexer, numbered from 1, that carry our lists.
    enum KeywordSet {
        ReservedWordSet = 1,
        SqlPlusSet = 4,
        FunctionSet = 5,
        DataTypeSet = 6,
        PackageSet = 7,
        ExceptionSet = 8,
    };

    // Colours of the look: Delphi's clGreen and clNavy.
    static QColor commentColor() { return QColor(0, 128, 0); }
    static QColor stringColor() { return QColor(0, 0, 128); }

    explicit OracleSqlLexer(QObject *parent = nullptr);

    // Styles every token with `font` in `text` on `paper`, then sets the
    // bold, italic and coloured styles on top. Call before attaching.
    void applyLook(const QFont &font, const QColor &text, const QColor &paper);

    const char *keywords(int set) const override;
};
