#pragma once
// The main window's side of its life: the user panel in the title bar
// (portrait, doctor, institution, database server and state, clock, logout
// button) and the view through which TMainLife reaches the window.
class TfrmMain;
class TMainLife;

// Builds the user panel into the window's title bar and creates the life of
// the window (a child of the window), not yet started: the window calls
// FormCreate when it is set up.
TMainLife* AttachMainLife(TfrmMain* Form);
