#pragma once

class QDialog;

// From now on, whenever `dialog` finishes, hides the popups that belong to
// it: its fields' completion lists and any popup window below it. A popup
// is a window of its own, so without this it could stay on screen after the
// dialog has gone and swallow the next click on the window behind it.
void closePopupsOnFinish(QDialog *dialog);
