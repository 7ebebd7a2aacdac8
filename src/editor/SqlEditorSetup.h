#pragma once

#include <QFont>

class QsciScintilla;

// A font of `family` at `pointSize` as this desktop can draw it: the family
// actually installed (a fallback of desktopFont()), since the editor's styles
// take a single family name and do not fall back themselves.
QFont installedFont(const QString &family, int pointSize);

// Gives `mmSQLText` its settings: font, colours, word wrap, tabs as spaces,
// auto indent, CR LF line ends, the line-number gutter, the Oracle highlighter
// (child "SynSQLSyn1"), half-page paging, the top-line hint while the scroll
// bar is dragged and no popup menu (an empty child menu "PopupText").
void setupSqlEditor(QsciScintilla *editor);
