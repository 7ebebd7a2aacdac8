#pragma once

#include <QString>

// The application title: the caption of the error boxes and of the program's
// task-bar entry. "Zembrio" at start, the data source after each connect.
QString applicationTitle();
void setApplicationTitle(const QString &title);
