#pragma once
// What the account pages reach of the main window: its menu and
// certification banner after a certification change, the user panel's
// labels after a profile change, and its waiting panel. The main window
// registers itself while it exists; tests register a recorder.
#include <QString>

class IAccountMainWindow {
public:
    virtual ~IAccountMainWindow() = default;
    // Rebuilds the menu (rights, run mode, certification states).
    virtual void LoadSysMenu() = 0;
    // Shows or hides the certification banner from the two states.
    virtual void RefreshCertificationInfo() = 0;
    // lbl_doctor, lbl_InstitutionName and img_head (a picture file).
    virtual void SetDoctorName(const QString& Name) = 0;
    virtual void SetInstitutionName(const QString& Name) = 0;
    virtual void SetPortrait(const QString& FileName) = 0;
    // The waiting panel: shown with the text, or hidden.
    virtual void ShowWaiting(const QString& Text, bool Show) = 0;
};

// The registered main window; none while there is none. A second
// registration replaces the first.
IAccountMainWindow* AccountMainWindow();
void SetAccountMainWindow(IAccountMainWindow* Window);
// Unregisters Window when it is the one registered (a window going away
// never removes its successor).
void ResetAccountMainWindow(IAccountMainWindow* Window);
