#pragma once
// The frames of the sign-in window's last page by class name: the sign-up
// and the three ways of the password reset. Each frame's ShowTabIndex
// request goes to the window that hosts it.
#include "ufrmLogin.h"

#include <QHash>

QHash<QString, TLoginFrameFactory> DefaultLoginFrames();
