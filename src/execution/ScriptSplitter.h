#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Cutting a script into the statements that Execute Script runs one by one.
// Every function is pure, total and linear in the length of its input: any
// text, however malformed (an unclosed quote, stray CRs, control
// characters), gives a result and never throws.
//
// A quoted literal runs from a single quote to the next single quote that is
// not doubled: inside a literal '' stands for one quote and does not end it.
// A literal that is never closed runs to the end of the text. Literals may
// span lines. A line break is CR LF, a lone CR or a lone LF.
namespace ScriptSplitter {

// The statement separator chosen for one script.
enum class Separator {
    Semicolon,        // every ";" ends a statement
    SemicolonLineEnd, // only a ";" outside literals directly before a line
                      // break or at the very end of the text
};

// Removes every "--" that stands outside a quoted literal, together with the
// rest of its line and the line break that ends it (CR LF counts as one
// break). A comment on the last line, with no break after it, goes too.
// Literals are kept exactly as written, a "--" inside one included.
QString removeComments(const QString &text);

// True when the text holds at least two single quotes, anywhere (comments
// included). A script with quotes is split only at semicolons that end a line.
bool hasQuotes(const QString &text);

// SemicolonLineEnd when the text (taken before comment removal) has quotes,
// otherwise Semicolon.
Separator chooseSeparator(const QString &text);

// Puts a CR LF after every semicolon outside literals that is followed by
// something other than a line break, so that two statements on one line end
// up on two lines. Literals, and everything else, stay as written.
QString prepareForSplit(const QString &text);

// Cuts the text at every separator; the separator itself is dropped, the
// line break after a ";" at a line end stays at the start of the next piece.
// The text after the last separator is always a piece, even when empty, so
// a text without a separator gives one piece: the whole text.
// With SemicolonLineEnd, a semicolon inside a literal never separates.
QStringList split(const QString &text, Separator separator);

// The pipeline of one Execute Script click on the editor text: comment
// removal, separator choice on the original text, preparation and split.
struct Script {
    QString withoutComments; // what the editor shows after comment removal
    QString prepared;        // what is cut into pieces
    Separator separator = Separator::Semicolon;
    QStringList pieces; // unstripped, in order; never empty
};
Script splitScript(const QString &text);

// std::string front end for harnesses that feed raw bytes: the bytes are
// taken as UTF-8 (invalid sequences become U+FFFD), the pieces come back as
// UTF-8.
std::vector<std::string> splitScript(const std::string &utf8);

} // namespace ScriptSplitter
