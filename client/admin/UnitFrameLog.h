#pragma once
// The operation log viewer. Init runs on every visit to its tab.

#include <QFrame>

class TFrameLog : public QFrame {
    Q_OBJECT

public:
    explicit TFrameLog(QWidget *parent = nullptr);

    // (Re)loads the frame's data for the user now in Global.
    void Init();
};
