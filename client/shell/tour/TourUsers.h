#pragma once
// The screenshot tour's pictures of user management and the two log viewers, with the demo
// data listed, for a user who sees those tabs.

#include <QString>

#include <functional>

class QWidget;
class TFrmMain;

// Saves "<tag>-TabUser-search.png" (the users found by a search), "<tag>-TabSmsLog-all.png"
// (every message, both dates cleared) and "<tag>-TabLog-all.png" (the newest entries of all
// users). Tabs the user does not see are skipped. shoot(widget, name) takes one picture.
void TourUsers(TFrmMain &w, const QString &tag,
               const std::function<bool(QWidget &, const QString &)> &shoot);
