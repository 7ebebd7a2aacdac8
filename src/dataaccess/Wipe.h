#pragma once

#include <QString>
#include <cstring>
#include <string>

// Overwrites a copy of a secret before its memory goes back to the heap, so
// that neither a core file nor a later reader of that memory finds it. A
// QString shared with another holder is only let go: its buffer is still in
// use there.
inline void wipe(QString &s)
{
    if (!s.isEmpty() && s.isDetached())
        explicit_bzero(s.data(), std::size_t(s.size()) * sizeof(QChar));
    s = QString();
}

inline void wipe(std::u16string &s)
{
    explicit_bzero(s.data(), s.size() * sizeof(char16_t));
    s.clear();
}
