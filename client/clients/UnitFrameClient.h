#pragma once
// The client data frame: clients with their contacts, follow-ups, sales and shares.
// The main window runs Init on every visit to its tab, so the lists reload each time.

#include <QFrame>

class TFrameClient : public QFrame {
    Q_OBJECT

public:
    explicit TFrameClient(QWidget *parent = nullptr);

    // (Re)loads the frame's data for the user now in Global.
    void Init();
};
