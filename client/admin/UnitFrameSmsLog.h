#pragma once
// The SMS log viewer, the tab "短信记录": the messages sent through the SMS gateway (vSmsLog),
// filtered by sending user and by a range of days, newest first, at most Global->MAXREC of
// them. Read-only; export and layout as every grid frame.
//
// Init runs on every visit to the tab: the user list returns to "-全部-" and both dates to
// today; the last result stays. The layout is restored only by "恢复布局".

#include "GridFrame.h"

class QComboBox;
class TDateEdit;

class TFrameSmsLog : public TGridFrame {
    Q_OBJECT

public:
    explicit TFrameSmsLog(QWidget *parent = nullptr);

    void Init();

private:
    void Button4Click();

    QComboBox *CUNAME = nullptr;
    TDateEdit *Date1 = nullptr;
    TDateEdit *Date2 = nullptr;
    QPushButton *Button4 = nullptr;
};
