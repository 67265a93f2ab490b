#pragma once
// Transfer and saved queries of the client query frame in the screenshot tour.

#include <QString>

#include "TourClients.h"

// For the administrator (tag "admin"), over the main window: "transfer-reason.png", the
// reason prompt of a transfer of three selected clients; "custom-queries-menu.png", the menu
// of "自定义" on "客户检索" after two searches were saved (one public) and one was run;
// "custom-queries-manage.png", the dialog "管理自定义查询" with the user's own queries. The
// two saved queries stay in the database; the frame's search fields are left empty.
void TourQueryActions(TFrmMain &w, const QString &tag, const TourShoot &shoot);
