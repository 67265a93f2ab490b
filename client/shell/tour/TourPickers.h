#pragma once
// The screenshot tour's open drop-down lists of departments and users, which list them in the
// order of SQL Server's Chinese collation (pinyin).

#include <QString>

#include <functional>

class QWidget;
class TFrmMain;

// On the settings page "系统参数" (for a user who sees that tab), opens the department picker
// and the user picker of the client transfer and saves "pickers-departments.png" and
// "pickers-users.png": the window with the open list drawn over it. shoot(widget, name) takes
// one picture.
void TourPickers(TFrmMain &w, const std::function<bool(QWidget &, const QString &)> &shoot);
