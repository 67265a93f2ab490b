#pragma once
// User management. Init runs on every visit to its tab.

#include <QFrame>

class TFrameUser : public QFrame {
    Q_OBJECT

public:
    explicit TFrameUser(QWidget *parent = nullptr);

    // (Re)loads the frame's data for the user now in Global.
    void Init();
};
