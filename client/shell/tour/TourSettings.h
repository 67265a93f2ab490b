#pragma once
// The screenshot tour's pages of the settings frame ("系统设置"), for a user who sees that tab.

#include <QString>

#include <functional>

class QTabWidget;
class QWidget;
class TFrameSET;
class TFrmMain;

// Makes the settings tab current (running its frame's Init) and answers its frame, with its
// page control in `pages`; null when the user does not see the tab.
TFrameSET *EnterSettings(TFrmMain &w, QTabWidget *&pages);

// Saves "settings-<page>.png" for each page of the frame, with its lists loaded; on the page
// "系统参数" the clients of the first salesman are listed and two of them selected. Does nothing
// when the tab is hidden. shoot(widget, name) takes one picture.
void TourSettings(TFrmMain &w, const std::function<bool(QWidget &, const QString &)> &shoot);
