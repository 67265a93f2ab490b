#pragma once
// The client records in the screenshot tour.

#include <QString>

#include <functional>

class QWidget;
class TFrmMain;

// Saves a picture of a widget under a name (without extension); false when it failed.
using TourShoot = std::function<bool(QWidget &, const QString &)>;

// The tab "客户资料" with a client that has every kind of detail, each detail tab, and, for
// the administrator, the four edit dialogs and the detail window.
void TourClientRecords(TFrmMain &w, const QString &tag, const TourShoot &shoot);
