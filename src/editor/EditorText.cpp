#include "editor/EditorText.h"

#include <Qsci/qsciscintilla.h>

QStringList splitAtBreaks(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

QStringList textToLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = splitAtBreaks(text);
    // The segment after a final break is not a line of its own.
    const QChar last = text.back();
    if (last == QLatin1Char('\r') || last == QLatin1Char('\n'))
        lines.removeLast();
    return lines;
}

QString linesToText(const QStringList &lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QStringList fileLines(const QString &content)
{
    if (content.isEmpty())
        return {};
    return splitAtBreaks(content);
}

QStringList editorLines(const QsciScintilla *editor)
{
    // Here a final break does end in an empty line: the caret can stand on it.
    return fileLines(editor->text());
}

QString editorText(const QsciScintilla *editor)
{
    return linesToText(editorLines(editor));
}

QByteArray editorBytes(QsciScintilla *editor)
{
    const long size = long(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto *bytes = reinterpret_cast<const char *>(
        editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(bytes, size);
}

void setEditorText(QsciScintilla *editor, const QString &text)
{
    setEditorLines(editor, textToLines(text));
}

void setEditorLines(QsciScintilla *editor, const QStringList &lines)
{
    // QsciScintilla::setText() empties the undo history itself.
    editor->setText(linesToText(lines));
}

void clearEditor(QsciScintilla *editor)
{
    editor->clear();
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void moveCaretToEnd(QsciScintilla *editor)
{
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
}
