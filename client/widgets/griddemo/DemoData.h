#pragma once
// Generated client rows for the grid demo and the grid benchmark: a data
// packet as the server would send it, so loading goes the real way.

#include "wire/value.h"

// n clients: ID, ClientName, OrgName, City, sLevel, INDATE, NoGetMoney, IsKP.
wire::Bytes MakeDemoPacket(int n);
