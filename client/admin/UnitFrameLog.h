#pragma once
// The operation log viewer, the tab "日志": the entries of xLog (one per single deletion of a
// client, contact, follow-up or sale), filtered by user, kind and text, newest first, at most
// Global->MAXREC of them. Read-only; export and layout as every grid frame.
//
// Init runs on every visit to the tab: the lists return to "-全部-" and the layout is restored
// from its file; the text filter and the last result stay.

#include "GridFrame.h"

class QComboBox;
class QLineEdit;

class TFrameLog : public TGridFrame {
    Q_OBJECT

public:
    explicit TFrameLog(QWidget *parent = nullptr);

    void Init();

private:
    void BtnSClick();

    QComboBox *EUSER = nullptr;
    QComboBox *combo1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BtnS = nullptr;
};
