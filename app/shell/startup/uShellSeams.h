#pragma once
// Services of other parts of the program that the start-up and the main
// window call and that are filled in when the program starts (the version
// check, the sign-in window, the doctor's consultation settings). Tests put
// their own in. An empty service does nothing.
#include <QtGlobal>

#include <functional>

class QWidget;

struct TShellSeams {
    // Asks the platform for the latest release: the release's and the running
    // program's version numbers (the release's stays 0 when the check failed).
    std::function<void(qint64& serverVer, qint64& localVer)> CheckNewVersion;
    // Shows the sign-in window modally; afterwards RunConfig.isLogin tells
    // whether a user signed in.
    std::function<void()> RunSignIn;
    // The doctor's consultation settings dialog, owned by the main window.
    std::function<void(QWidget* owner)> ShowConsultationSettings;
};

TShellSeams& ShellSeams();
