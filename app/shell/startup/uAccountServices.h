#pragma once
// The account services in the places of the shell that wait for them: the
// main window's refresh of the two certification states and the sign-in's
// default pharmacist. Halvora's start calls it once.
void InstallAccountServices();
