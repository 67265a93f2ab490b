#pragma once
// The settings frame: roles and rights, search roles, departments, the dictionary,
// custom fields and the system settings. Init runs on every visit to its tab.

#include <QFrame>

class TFrameSET : public QFrame {
    Q_OBJECT

public:
    explicit TFrameSET(QWidget *parent = nullptr);

    // (Re)loads the frame's data for the user now in Global.
    void Init();
};
