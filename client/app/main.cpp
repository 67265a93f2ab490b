// crmdesk: the desktop client of the CRM.
#include "AppStart.h"

extern "C" const char crmdesk_file_version[];

int main(int argc, char **argv)
{
    // Keeps the version record in the executable whatever the linker would drop.
    const char *volatile version = crmdesk_file_version;
    (void)version;
    return RunCrmDesk(argc, argv);
}
