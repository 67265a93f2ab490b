#pragma once
// The program's start-up and its end: formats, the session object, the application, the
// title, the data module, the hidden main window and the login; the message loop only after
// a successful login.

class QMainWindow;

// The whole run; answers the process exit code.
int RunCrmDesk(int argc, char **argv);

// The login step. Until the login dialog exists it logs in without asking when
// CRMDESK_LOGIN="user:password" is set (name trimmed and lower-cased, single quotes dropped,
// as the dialog does), copies the user into Global and loads the reference data; without it
// the login counts as cancelled. False when cancelled or refused.
bool RunLogin();
