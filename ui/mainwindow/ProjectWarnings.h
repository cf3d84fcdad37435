// Hands what a project collected to the user: its warnings logged and shown
// in the warnings dialog or, without it, in the console (then cleared), and
// a failed project-script function by bringing the console to the front.
#pragma once

class CMainWindow;

// 0 without warnings; -1 when the dialog was shown and cancelled; else 1.
int ShowProjectWarningsDialog(CMainWindow* mainWindow, bool allowDialog);
// After project-script callbacks have run.
void CheckProjectWarnings(CMainWindow* mainWindow);
