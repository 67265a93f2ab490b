#pragma once
// The SMS log viewer. Init runs on every visit to its tab.

#include <QFrame>

class TFrameSmsLog : public QFrame {
    Q_OBJECT

public:
    explicit TFrameSmsLog(QWidget *parent = nullptr);

    // (Re)loads the frame's data for the user now in Global.
    void Init();
};
