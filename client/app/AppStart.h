#pragma once
// The program's start-up and its end: formats, the session object, the application, the
// title, the data module, the hidden main window and the login; the message loop only after
// a successful login.

// The whole run; answers the process exit code.
int RunCrmDesk(int argc, char **argv);
