#pragma once

#include <QString>
#include <functional>

class QWidget;

// The text the error box shows for a message: a "." is added when the last
// character's code is above that of ".", so "No table" becomes "No table."
// while "Done." and "(x)" stay as they are.
QString exceptionDisplayText(const QString &message);

// Shows the default error box: modal, captioned with the application title,
// the error icon and one OK button.
void showException(const QString &message);

// Runs one entry from the event loop (a click, a tick, a key, a shortcut).
// Our errors end the handler and are shown; an error of a foreign kind is
// shown with an empty text. Nothing escapes into Qt's frames.
void guarded(const std::function<void()> &handler);
