#pragma once

#include <QObject>
#include <QString>

// Gives a freshly created component its object name, by which the window's
// code and the tests find it.
template <class T>
T *named(T *component, const char *name)
{
    component->setObjectName(QString::fromLatin1(name));
    return component;
}
