#pragma once
// crmdesk without a window:
//
//   crmdesk --import clients|contacts|followups|sales|users FILE --url URL --user NAME
//           --password PASS [--port N]
//   crmdesk --help
//
// logs in as the login dialog does, runs the same import as the menu item, prints the
// summary ("成功[3],失败[1]", or "客户名称列不存在") on standard output and exits 0. Rows
// that failed are saved beside the source as "<name>-失败.xlsx" (the path goes to standard
// error). A failed login exits 2, a file that gives no sheet 3, wrong arguments 1, each with
// the message on standard error. "--password -" reads the password from the first line of
// standard input, and without --password it comes from CRMDESK_PASSWORD, so that it need not
// show in the process list.

#include <optional>

// The exit code when the arguments ask for the window-less mode or the help, else nothing
// (the program then starts its window as usual).
std::optional<int> RunImportCommand(int argc, char **argv);
