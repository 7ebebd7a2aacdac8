#pragma once

#include <functional>
#include <utility>

// A component built the first time it is used instead of with its window:
// for a dialog that only a later command shows and whose building would
// hold up the window's first appearance. The built object belongs to its Qt
// parent, which the build function gives it.
template <class T>
class BuiltOnFirstUse
{
public:
    explicit BuiltOnFirstUse(std::function<T *()> build) : build(std::move(build)) {}

    T *get()
    {
        if (!object)
            object = build();
        return object;
    }
    T *operator->() { return get(); }
    bool isBuilt() const { return object != nullptr; }

private:
    std::function<T *()> build;
    T *object = nullptr;
};
