#pragma once

#include <QIcon>

// The program's icon in every size the build rendered, for the windows and
// dialogs (the same picture the desktop's menu entry shows).
QIcon programIcon();
