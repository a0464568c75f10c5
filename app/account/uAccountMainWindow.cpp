/*
 * Keeps a single pointer to the registered main window, without owning it; callers get nullptr
 * until a window registers and again after it resets itself.
 */
#include "uAccountMainWindow.h"

namespace {

IAccountMainWindow*& current()
{
    static IAccountMainWindow* window = nullptr;
    return window;
}

} // namespace

IAccountMainWindow* AccountMainWindow()
{
    return current();
}

void SetAccountMainWindow(IAccountMainWindow* Window)
{
    current() = Window;
}

void ResetAccountMainWindow(IAccountMainWindow* Window)
{
    if (current() == Window)
        current() = nullptr;
}
