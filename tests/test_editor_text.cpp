/*
 * Checks how text passes between plain strings, lists of lines and the editor's document, in both
 * directions. Text goes in through setEditorText, setText, typing or the clipboard, and is read
 * back through editorLines, editorText or editorBytes. Other tests check what those operations do
 * to the caret, the selection and the undo history, and how the view changes when a text is large.
 * Each test has an editor of its own, but the clipboard is shared, so the paste tests clear it
 * when they finish.
 */
#include "editor/EditorText.h"
#include "editor/LargeTextView.h"
#include "editor/SqlEditorSetup.h"
#include "editor/WelcomeText.h"

#include <Qsci/qsciscintilla.h>

#include <QClipboard>
#include <QtTest>

class TestEditorText : public QObject
{
    Q_OBJECT

private slots:
    void settingTextSplitsLines_data();
    void settingTextSplitsLines();
    void documentReadsBackAsLines_data();
    void documentReadsBackAsLines();
    void clearEditorLeavesNothingToUndo();
    void caretToEndSelectsNothing();
    void welcomeText();
    void largeTextShownCheaply();
    void largePasteKeepsText();
    void pasteKeepsNul_data();
    void pasteKeepsNul();
};

void TestEditorText::settingTextSplitsLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("editorText");

    QTest::newRow("empty") << "" << QStringList{} << "";
    QTest::newRow("one line") << "select 1" << QStringList{"select 1"} << "select 1";
    QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"} << "a\r\nb";
    QTest::newRow("lone LF") << "a\nb" << QStringList{"a", "b"} << "a\r\nb";
    QTest::newRow("lone CR") << "a\rb" << QStringList{"a", "b"} << "a\r\nb";
    // CR LF counts as one break only in that order. Here LF ends "a" and CR ends an empty line
    // before "b".
    QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"} << "a\r\n\r\nb";
    QTest::newRow("mixed") << "a\r\nb\nc\rd" << QStringList{"a", "b", "c", "d"} << "a\r\nb\r\nc\r\nd";
    QTest::newRow("final break adds no line") << "a\r\n" << QStringList{"a"} << "a";
    QTest::newRow("final lone LF adds no line") << "a\n" << QStringList{"a"} << "a";
    // A final break ends the line before it and opens no new one. The first break ends "a", the
    // second ends an empty line, and joining {"a", ""} leaves a single CR LF.
    QTest::newRow("two final breaks") << "a\r\n\r\n" << QStringList{"a", ""} << "a\r\n";
    QTest::newRow("break only") << "\r\n" << QStringList{""} << "";
    QTest::newRow("blank lines inside") << "a\r\n\r\n\r\nb" << QStringList{"a", "", "", "b"} << "a\r\n\r\n\r\nb";
    QTest::newRow("spaces kept") << "  a  \r\n\t" << QStringList{"  a  ", "\t"} << "  a  \r\n\t";
    QTest::newRow("non-Latin text") << QString::fromUtf8("é€\r\nж") << QStringList{"é€", "ж"}
                                    << QString::fromUtf8("é€\r\nж");
}

// Text set through the helper reads back line by line and joined by CR LF.
void TestEditorText::settingTextSplitsLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QFETCH(QString, editorText);

    QCOMPARE(textToLines(text), lines);

    QsciScintilla editor;
    setupSqlEditor(&editor);
    setEditorText(&editor, text);
    // The document cannot keep one empty line apart from none.
    const QStringList readBack = lines == QStringList{QString()} ? QStringList{} : lines;
    QCOMPARE(::editorLines(&editor), readBack);
    // The :: is needed because QFETCH has declared a local QString named editorText, which hides
    // the helper function.
    QCOMPARE(::editorText(&editor), editorText);
}

void TestEditorText::documentReadsBackAsLines_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("editorText");

    QTest::newRow("empty document") << "" << QStringList{} << "";
    // The same "a\r\n" gives one line in settingTextSplitsLines_data. There setEditorText drops
    // the final break, while here the break is really in the document and so has an empty line
    // after it.
    QTest::newRow("trailing break is an empty last line") << "a\r\n" << QStringList{"a", ""} << "a\r\n";
    QTest::newRow("LF only") << "a\nb\n" << QStringList{"a", "b", ""} << "a\r\nb\r\n";
    QTest::newRow("CR only") << "a\rb" << QStringList{"a", "b"} << "a\r\nb";
    QTest::newRow("break only") << "\r\n" << QStringList{"", ""} << "\r\n";
}

// Whatever line ends the document holds (pasted or typed), the editor text
// joins its lines with CR LF and ends in a break only for an empty last line.
void TestEditorText::documentReadsBackAsLines()
{
    QFETCH(QString, document);
    QFETCH(QStringList, lines);
    QFETCH(QString, editorText);

    QsciScintilla editor;
    setupSqlEditor(&editor);
    // setText goes round the splitting done by setEditorText, so the document keeps its LF or CR
    // breaks and the reading helpers have to cope with them.
    editor.setText(document);
    QCOMPARE(::editorLines(&editor), lines);
    QCOMPARE(::editorText(&editor), editorText);
}

void TestEditorText::clearEditorLeavesNothingToUndo()
{
    QsciScintilla editor;
    setupSqlEditor(&editor);
    setEditorText(&editor, QStringLiteral("select 1 from dual"));
    // Column 18 is the end of "select 1 from dual". Typing there creates an undo step, without
    // which the checks after clearEditor would prove nothing.
    editor.setCursorPosition(0, 18);
    QTest::keyClicks(&editor, QStringLiteral(" x"));
    QVERIFY(editor.isUndoAvailable());

    clearEditor(&editor);
    QCOMPARE(editorText(&editor), QString());
    QVERIFY(editorLines(&editor).isEmpty());
    QVERIFY(!editor.isUndoAvailable());
    QVERIFY(!editor.isRedoAvailable());
    // With the history gone this must do nothing; if any step were left, it would bring old text
    // back.
    editor.undo();
    QCOMPARE(editorText(&editor), QString());
}

void TestEditorText::caretToEndSelectsNothing()
{
    QsciScintilla editor;
    setupSqlEditor(&editor);
    setEditorText(&editor, QStringLiteral("select *\r\nfrom dual"));
    editor.selectAll();
    moveCaretToEnd(&editor);
    QVERIFY(!editor.hasSelectedText());
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    QCOMPARE(line, 1);
    QCOMPARE(index, 9);
}

void TestEditorText::welcomeText()
{
    // Eleven lines, the last two empty, so joining them puts two CR LF after "user_tables;" and
    // leaves the document ending in an empty line.
    const QStringList expected = {
        "-- Welcome to Zembrio by Pendrel Software Design   --",
        "-- Ctrl+Enter     -  Execute SQL Command (try it!)",
        "-- Ctrl+Up/Down   -  Iterate through history",
        "-- \"describe\" command works properly!",
        "-- Drag+Drop File loading",
        "-- Multiple command script execution",
        "-- Soon to replace Oracle SQLPlus!",
        "-- Search Filter! (right click in Grid to turn it on)",
        "select * from user_tables;",
        "",
        "",
    };

    QsciScintilla editor;
    setupSqlEditor(&editor);
    // Leaves text, an undo step and a caret away from the start, so the checks below show that
    // loadWelcomeText replaces or resets all three.
    QTest::keyClicks(&editor, QStringLiteral("junk"));
    editor.setCursorPosition(0, 2);
    loadWelcomeText(&editor);

    QCOMPARE(editorLines(&editor), expected);
    QCOMPARE(editorText(&editor), expected.join("\r\n"));
    QVERIFY(editorText(&editor).endsWith(QStringLiteral("user_tables;\r\n\r\n")));
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    QCOMPARE(line, 0);
    QCOMPARE(index, 0);
    QVERIFY(!editor.hasSelectedText());
    QVERIFY(!editor.isUndoAvailable());
}

namespace {
// The position counts bytes from the start of the document, breaks included. In the test below the
// long line takes 8 + 700,000 + 11 = 700,019 bytes and its CR LF two more, so longLine.size() + 4
// is the "l" of "select 2".
int styleAt(const QsciScintilla &editor, long position)
{
    return int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position));
}

// Switching lexers or resetting styles in Scintilla can overwrite the margin's font too, so the
// test compares this size before, during and after the large view.
long lineNumberFontSize(const QsciScintilla &editor)
{
    return editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, long(QsciScintillaBase::STYLE_LINENUMBER));
}
} // namespace

// A text of megabytes is shown unwrapped, unhighlighted and with each long
// line cut short on screen, which Scintilla lays out in a fraction of the
// time; the text itself stays whole, and a small text gets the usual view back.
void TestEditorText::largeTextShownCheaply()
{
    QsciScintilla editor;
    setupSqlEditor(&editor);
    editor.show();
    // Read while the usual view is still on, as the reference for both later comparisons.
    const long gutterFont = lineNumberFontSize(editor);
    const QString longLine = QStringLiteral("select '") + QString(700'000, u'x') + QStringLiteral("' from dual");
    const QString text = longLine + QStringLiteral("\nselect 2\n");
    setEditorText(&editor, text);
    moveCaretToEnd(&editor);
    QCOMPARE(editorText(&editor), longLine + QStringLiteral("\r\nselect 2"));

    const LargeTextView *view = LargeTextView::of(&editor);
    QVERIFY(view && view->isLarge());
    QCOMPARE(editor.wrapMode(), QsciScintilla::WrapNone);
    QCOMPARE(editor.lexer(), nullptr);
    const int shown = styleAt(editor, 10);
    // Past the part of the line that stays on screen. The bytes there carry another style, whose
    // visible flag is off, so the text is hidden without being removed.
    const int hidden = styleAt(editor, LargeTextView::ShownLineBytes + 10);
    QVERIFY(!editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETVISIBLE, long(hidden)));
    QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETVISIBLE, long(shown)));
    // The short line after it shows whole.
    QCOMPARE(styleAt(editor, long(longLine.size()) + 4), shown);
    QCOMPARE(lineNumberFontSize(editor), gutterFont);

    clearEditor(&editor);
    setEditorText(&editor, QStringLiteral("select 1"));
    // The pointer fetched for the large text is asked again, so the LargeTextView must outlive the
    // change of text and update its own state.
    QVERIFY(!view->isLarge());
    QCOMPARE(editor.wrapMode(), QsciScintilla::WrapWord);
    QVERIFY(editor.lexer() != nullptr);
    QCOMPARE(lineNumberFontSize(editor), gutterFont);
}

// Ctrl+V of a large text: the text lands at the caret with CR LF breaks, the
// caret after it, and one undo takes it back.
void TestEditorText::largePasteKeepsText()
{
    QsciScintilla editor;
    setupSqlEditor(&editor);
    editor.show();
    setEditorText(&editor, QStringLiteral("ab"));
    editor.setCursorPosition(0, 1);
    const QString pasted = QString(600'000, u'y') + QStringLiteral("\nz\rw");
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);

    const QString expected = QStringLiteral("a") + QString(600'000, u'y') + QStringLiteral("\r\nz\r\nwb");
    QCOMPARE(editorText(&editor), expected);
    QVERIFY(LargeTextView::of(&editor)->isLarge());
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    QCOMPARE(line, 2);
    QCOMPARE(index, 1);
    // A single undo must remove everything, so the insertion and the change of LF and CR to CR LF
    // have to form one undo step.
    editor.undo();
    QCOMPARE(editorText(&editor), QStringLiteral("ab"));
    QGuiApplication::clipboard()->clear();
}

// A NUL in the pasted text is text like any other, whatever the size.
void TestEditorText::pasteKeepsNul_data()
{
    QTest::addColumn<int>("filler");
    QTest::newRow("small") << 10;
    // The same length that largePasteKeepsText finds to be large, so the rows cover both the
    // ordinary and the large case.
    QTest::newRow("large") << 600'000;
}

void TestEditorText::pasteKeepsNul()
{
    QFETCH(int, filler);
    QsciScintilla editor;
    setupSqlEditor(&editor);
    editor.show();
    setEditorText(&editor, QStringLiteral("ab"));
    editor.setCursorPosition(0, 1);
    const QString pasted = QStringLiteral("x") + QChar(u'\0') + QString(filler, u'y') + QStringLiteral("z");
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);

    // Compares the raw UTF-8 bytes, so a paste cut off at the NUL, or one that dropped it, shows
    // up as a difference.
    QCOMPARE(editorBytes(&editor), (QStringLiteral("a") + pasted + QStringLiteral("b")).toUtf8());
    int line = -1, index = -1;
    editor.getCursorPosition(&line, &index);
    // Everything is on one line, and the added 1 is the "a" before the paste. With a filler of 10
    // the pasted text has 1 + 1 + 10 + 1 = 13 characters and the caret stands at 14.
    QCOMPARE(index, int(pasted.size()) + 1);
    editor.undo();
    QCOMPARE(editorText(&editor), QStringLiteral("ab"));
    QGuiApplication::clipboard()->clear();
}

// Also sets up the application object that the clipboard and the widgets depend on.
QTEST_MAIN(TestEditorText)
#include "test_editor_text.moc"
