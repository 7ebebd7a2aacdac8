#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QsciScintilla;

// The editor's text model: a list of lines whose text is the lines joined by
// CR LF, with no line break after the last one. The document of the editor
// cannot tell "no lines" from "one empty line"; both read back as no lines
// and as the empty text.

// The lines that setting `text` gives: split at CR LF, lone CR and lone LF;
// a break at the very end adds no empty line; the empty text gives no lines.
QStringList textToLines(const QString &text);

// Every line of `text`, each break starting a new one (so a trailing break
// gives a trailing empty line). CR LF counts as one break.
QStringList splitAtBreaks(const QString &text);

// The lines of a file's content as the editor loads them: as splitAtBreaks,
// but an empty file gives no lines at all.
QStringList fileLines(const QString &content);

// The lines joined by CR LF, no break after the last one.
QString linesToText(const QStringList &lines);

// `text` with every line break (CR LF, lone CR, lone LF) written as CR LF;
// the same string, not a copy, when it has no other breaks.
QString withCrLfBreaks(const QString &text);

// The editor's lines without their line breaks; none for an empty editor.
QStringList editorLines(const QsciScintilla *editor);

// The editor's lines joined by CR LF (empty for an empty editor).
QString editorText(const QsciScintilla *editor);

// True when the editor has the empty text (no lines, or one empty line).
bool editorIsEmpty(const QsciScintilla *editor);
// The editor's document as it stands, UTF-8, line breaks as the document
// holds them: one copy of its bytes, cheap enough for a 1 MB text.
QByteArray editorBytes(QsciScintilla *editor);

// Replaces the editor's lines by those of `text` (see textToLines). Like any
// whole-text replacement of the editor, it empties the undo history.
void setEditorText(QsciScintilla *editor, const QString &text);

// Replaces the editor's lines by `lines` exactly, a trailing empty line
// included; empties the undo history.
void setEditorLines(QsciScintilla *editor, const QStringList &lines);

// Replaces the editor's text by a file's content: every break starts a line,
// so a final break leaves an empty last line (see fileLines); empties the
// undo history.
void loadEditorText(QsciScintilla *editor, const QString &content);

// Removes all lines and empties the undo and redo history.
void clearEditor(QsciScintilla *editor);

// Puts the caret behind the last character of the last line, nothing selected.
void moveCaretToEnd(QsciScintilla *editor);
