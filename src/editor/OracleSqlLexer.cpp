#include "editor/OracleSqlLexer.h"

#include "editor/OracleKeywords.h"

#include <Qsci/qsciscintilla.h>

#include <initializer_list>
#include <string>

namespace {

// Reserved SQL and PL/SQL words share the lexer's first keyword set.
const std::string &reservedAndPlsqlWords()
{
    static const std::string words
        = std::string(OracleKeywords::reservedWords) + ' ' + OracleKeywords::plsqlReservedWords;
    return words;
}

} // namespace

OracleSqlLexer::OracleSqlLexer(QObject *parent) : QsciLexerSQL(parent)
{
    setObjectName(QStringLiteral("SynSQLSyn1"));
    // Oracle has neither "#" comments, backquoted names nor backslash escapes.
    setHashComments(false);
    setQuotedIdentifiers(false);
    setBackslashEscapes(false);
    // A new line keeps the indentation of the one before, nothing smarter.
    setAutoIndentStyle(QsciScintilla::AiMaintain);
}

void OracleSqlLexer::applyLook(const QFont &font, const QColor &text, const QColor &paper)
{
    setDefaultFont(font);
    setDefaultColor(text);
    setDefaultPaper(paper);
    for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
        if (description(style).isEmpty())
            continue;
        setFont(font, style);
        setColor(text, style);
        setPaper(paper, style);
    }

    QFont bold = font;
    bold.setBold(true);
    QFont italic = font;
    italic.setItalic(true);

    for (int style : {Keyword, PlusKeyword, KeywordSet5, KeywordSet6, KeywordSet7})
        setFont(bold, style);
    setFont(italic, KeywordSet8);

    for (int style :
         {Comment, CommentLine, CommentDoc, PlusComment, CommentLineHash, CommentDocKeyword, CommentDocKeywordError}) {
        setFont(italic, style);
        setColor(commentColor(), style);
    }
    // Double quotes delimit names in Oracle, not literals; q'[...]' is a literal.
    for (int style : {SingleQuotedString, QuotedOperator})
        setColor(stringColor(), style);
}

const char *OracleSqlLexer::keywords(int set) const
{
    switch (set) {
    case ReservedWordSet: return reservedAndPlsqlWords().c_str();
    case SqlPlusSet: return OracleKeywords::sqlPlusCommands;
    case FunctionSet: return OracleKeywords::functions;
    case DataTypeSet: return OracleKeywords::dataTypes;
    case PackageSet: return OracleKeywords::packages;
    case ExceptionSet: return OracleKeywords::exceptions;
    default: return nullptr;
    }
}
