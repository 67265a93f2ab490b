#pragma once
// The client query frame ("客户查询") in the screenshot tour.

#include <QString>

#include "TourClients.h"

class QComboBox;
class TFrameClientQ;
class TGridView;

// For the administrator (tag "admin"): "query-<tab>.png" for each result tab with a query
// run (the statistics tab with its chart, by department and by user) and for each detail tab
// of a client that has that detail. For every user it then leaves the frame on "分组查询"
// with the tree expanded and a group selected and listed, ready for the main window's
// picture of the tab.
void TourClientQuery(TFrmMain &w, const QString &tag, const TourShoot &shoot);

// Helpers of the query frame's tours, doing what the user does: clicks a group of the tree
// (and lists it), selects the first rows of a result grid, picks an item of a box by its text
// (left as it is when there is none).
void TourClickGroup(TFrameClientQ *q, const QString &caption);
// Brings the main window's "客户查询" tab to the front: its query frame, or null when the
// window has none.
TFrameClientQ *TourOpenQueryFrame(TFrmMain &w);
void TourSelectFirst(TGridView *view, int rows);
void TourChoose(QComboBox *box, const QString &text);
