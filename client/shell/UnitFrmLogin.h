#pragma once
// TFrmLogin: asks for the login name and password (and, on request, proxy credentials),
// checks them with the server's PP_Login, fills the user fields of Global, loads the
// reference data and remembers the login in the per-user store.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;

class TFrmLogin : public QDialog {
    Q_OBJECT

public:
    explicit TFrmLogin(QWidget *parent = nullptr);
    ~TFrmLogin() override;

    // Shows a new dialog modally and frees it afterwards; true when a user logged in.
    static bool Execute(QWidget *parent = nullptr);

    // Height of the proxy panel, by which ticking "启用代理" grows the dialog.
    int ProxyPanelHeight() const;

private:
    void buildControls();
    void FormCreate();
    void BtnOkClick();
    void CheckBox2Click();
    void loadSavedLogin();
    void saveLogin();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Linfo = nullptr;
    QComboBox *EUSER = nullptr;
    QLineEdit *EPASS = nullptr;
    QPushButton *BtnOk = nullptr;
    QPushButton *BtnCancel = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QFrame *Panel1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    TClientDataSet *CDS = nullptr; // owned by the dialog (QObject child)
    QWidget *m_top = nullptr;      // everything above the proxy panel
};
