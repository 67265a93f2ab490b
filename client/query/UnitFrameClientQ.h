#pragma once
// The client query frame: the tree of client groups, the condition builder and the result tabs.
// It lives on the main window's first tab and is initialised once per login.

#include <QFrame>

class TFrameClientQ : public QFrame {
    Q_OBJECT

public:
    explicit TFrameClientQ(QWidget *parent = nullptr);

    // (Re)loads the frame's data for the user now in Global.
    void Init();
};
