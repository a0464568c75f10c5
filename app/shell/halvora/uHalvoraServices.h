#pragma once
// What the program fills in at start: the page classes of every library, the
// services the start-up and the main window call, the dialogs of the
// foundation.
void RegisterHalvoraForms();
void InstallHalvoraServices();

// The sign-in window, shown modally; sets RunConfig.isLogin.
void RunSignInWindow();
