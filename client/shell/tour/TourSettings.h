#pragma once
// The screenshot tour's pages of the settings frame ("系统设置"), for a user who sees that tab.

#include <QString>

#include <functional>

class QWidget;
class TFrmMain;

// Saves "settings-<page>.png" for each page of the frame, with its lists loaded; on the page
// "系统参数" the clients of the first salesman are listed and two of them selected. Does nothing
// when the tab is hidden. shoot(widget, name) takes one picture.
void TourSettings(TFrmMain &w, const std::function<bool(QWidget &, const QString &)> &shoot);
