#pragma once
// The system settings (table xSetting) as the session uses them: the data module's
// CDSSETTING, and the SMS account and row limit copied from it into Global.

// Loads DM->CDSSETTING from the server and copies the SV of "WSULOGIN" and "WSPASS" and the
// IV of "MAXREC" into Global->WSULOGIN, WSPASS and MAXREC; a setting that is missing (or a
// failed load) gives an empty text.
void LoadSystemSettings();
