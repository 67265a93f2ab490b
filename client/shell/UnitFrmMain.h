#pragma once
// TFrmMain: the main window. A page control whose tabs host the working frames, shown after
// the user's rights, and a last tab "其他" with change of user, exit and change of password.

#include <QByteArray>
#include <QMainWindow>
#include <QMetaObject>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTranslator;

class TFrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TFrmMain(QWidget *parent = nullptr);
    ~TFrmMain() override;

    // Builds the caption and the tabs for the user now in Global: frees the frames of an
    // earlier Init, shows each gated tab only when the user holds its function, and creates
    // and initialises the client query frame on the first tab.
    void Init();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void placeOnScreen();
    QWidget *addPage(const char *name, const QString &caption);
    void FormCreate();
    void Page1Change(int index);
    void BtnChgUserClick();
    void BtnExitClick();
    void BtnChgPassClick();
    // Frees the frame hosted by a page, if any.
    static void freeFrame(QWidget *page);
    // Places a new frame on a page, filling it.
    static void placeFrame(QWidget *page, QWidget *frame);

    QTabWidget *Page1 = nullptr;
    QWidget *Tab1 = nullptr;
    QWidget *TabClient = nullptr;
    QWidget *TabSET = nullptr;
    QWidget *TabUser = nullptr;
    QWidget *TabSmsLog = nullptr;
    QWidget *TabLog = nullptr;
    QWidget *TabCommon = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QPushButton *BtnChgUser = nullptr;
    QPushButton *BtnExit = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLabel *LPASS1 = nullptr;
    QLabel *LPASS2 = nullptr;
    QLabel *LPASS3 = nullptr;
    QLineEdit *EPASS1 = nullptr;
    QLineEdit *EPASS2 = nullptr;
    QLineEdit *EPASS3 = nullptr;
    QPushButton *BtnChgPass = nullptr;
    // Qt's own texts in the language of DevChs.sys, when that file is present.
    QTranslator *cxLocalizer1 = nullptr;
    QByteArray m_localizerData; // the translator reads from it while it lives
    QMetaObject::Connection m_page1Change;
};
