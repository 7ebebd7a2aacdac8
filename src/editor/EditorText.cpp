#include "editor/EditorText.h"

#include "editor/LargeTextView.h"

#include <Qsci/qsciscintilla.h>

namespace {
// Every replacement of the whole text goes through here, so that the view
// fits the text's size before Scintilla lays it out.
void replaceText(QsciScintilla *editor, const QString &text)
{
    LargeTextView *view = LargeTextView::of(editor);
    if (view)
        view->prepareFor(text.size());
    // QsciScintilla::setText() empties the undo history itself.
    editor->setText(text);
    if (view)
        view->textReplaced();
}
} // namespace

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

QString withCrLfBreaks(const QString &text)
{
    // The editor writes CR LF itself, so most texts need no change and keep
    // their storage: a text of megabytes is not copied for nothing.
    qsizetype lone = 0;
    const qsizetype n = text.size();
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] == u'\r' && i + 1 < n && c[i + 1] == u'\n')
            ++i;
        else if (c[i] == u'\r' || c[i] == u'\n')
            ++lone;
    }
    if (lone == 0)
        return text;
    QString out;
    out.reserve(n + lone);
    qsizetype from = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i] != u'\r' && c[i] != u'\n')
            continue;
        out.append(QStringView(c + from, i - from));
        out.append(u"\r\n");
        if (c[i] == u'\r' && i + 1 < n && c[i + 1] == u'\n')
            ++i;
        from = i + 1;
    }
    out.append(QStringView(c + from, n - from));
    return out;
}

QString editorText(const QsciScintilla *editor)
{
    return withCrLfBreaks(editor->text());
}

bool editorIsEmpty(const QsciScintilla *editor)
{
    return editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == 0;
}

QByteArray editorBytes(QsciScintilla *editor)
{
    const long size = long(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    const auto *bytes
        = reinterpret_cast<const char *>(editor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(bytes, size);
}

void setEditorText(QsciScintilla *editor, const QString &text)
{
    // A break at the very end adds no line (see textToLines).
    qsizetype keep = text.size();
    if (text.endsWith(QLatin1String("\r\n")))
        keep -= 2;
    else if (text.endsWith(u'\r') || text.endsWith(u'\n'))
        keep -= 1;
    replaceText(editor, withCrLfBreaks(keep == text.size() ? text : text.left(keep)));
}

void setEditorLines(QsciScintilla *editor, const QStringList &lines)
{
    replaceText(editor, linesToText(lines));
}

void loadEditorText(QsciScintilla *editor, const QString &content)
{
    replaceText(editor, withCrLfBreaks(content));
}

void clearEditor(QsciScintilla *editor)
{
    if (LargeTextView *view = LargeTextView::of(editor))
        view->prepareFor(0);
    editor->clear();
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void moveCaretToEnd(QsciScintilla *editor)
{
    editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
}
