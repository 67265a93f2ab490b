/*
 * Builds the login dialog in code and fills it from the registry: the login name history, the last
 * login and, when saving is ticked, the deciphered password. On OK it normalises and checks the
 * fields, stores the proxy settings, initialises the server and calls LoginUser. Only on success
 * does it record the login in the registry history and accept. The proxy panel sits below a
 * fixed-size top part, and ticking CheckBox2 shows the panel and grows the dialog by its height.
 * Execute runs the dialog modally.
 */
#include "UnitFrmLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVBoxLayout>

#include "CommaText.h"
#include "LoginImage.h"
#include "data/ClientDataSet.h"
#include "data/DesCipher.h"
#include "data/Login.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/Slot.h"

namespace {

// This subkey is appended to Global->RootKey, and both loading and saving open it.
const QString kSettingKey = QStringLiteral("Setting\\");

// The saved password is ciphered over its bytes in the ANSI code page of the original
// platform's Chinese installations, so that stored values stay readable by either side.
QByteArray toAnsi(const QString &s) {
    QStringEncoder enc("GBK");
    // If the GBK codec is unavailable, the local 8-bit encoding is used instead; the decoder below
    // does the same.
    return enc.isValid() ? QByteArray(enc(s)) : s.toLocal8Bit();
}

QString fromAnsi(const QByteArray &b) {
    QStringDecoder dec("GBK");
    return dec.isValid() ? QString(dec(b)) : QString::fromLocal8Bit(b);
}

} // namespace

// The data set is created before the controls, and FormCreate runs last because it fills the
// controls that buildControls makes. CDS is a child of the dialog, so it is freed with it.
TFrmLogin::TFrmLogin(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmLogin"));
    // The window keeps a fixed size, stays on top and offers only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    CDS = new TClientDataSet(QStringLiteral("CDS"), this);
    buildControls();
    FormCreate();
}

TFrmLogin::~TFrmLogin() = default;

// The dialog lives on the stack. It returns true only when BtnOkClick accepts after a successful
// login; cancelling or closing gives false.
bool TFrmLogin::Execute(QWidget *parent) {
    TFrmLogin dlg(parent);
    return dlg.exec() == QDialog::Accepted;
}

// Returns the panel's height from its size hint even while the panel is hidden.
int TFrmLogin::ProxyPanelHeight() const {
    return Panel1->height();
}

void TFrmLogin::buildControls() {
    setWindowTitle(QStringLiteral("登陆"));

    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("PanelTop"));

    Image1 = new QLabel(m_top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(LoginImage());
    Image1->setFixedSize(35, 36);

    Linfo = new QLabel(QStringLiteral("输入登录信息"), m_top);
    Linfo->setObjectName(QStringLiteral("Linfo"));
    Linfo->setForegroundRole(QPalette::Highlight);

    Label1 = new QLabel(QStringLiteral("登陆名称"), m_top);
    Label1->setObjectName(QStringLiteral("Label1"));
    EUSER = new QComboBox(m_top);
    EUSER->setObjectName(QStringLiteral("EUSER"));
    EUSER->setEditable(true);
    // Typed names are not added to the list, so the list holds only the history read from the
    // registry.
    EUSER->setInsertPolicy(QComboBox::NoInsert);
    Label1->setBuddy(EUSER);

    Label2 = new QLabel(QStringLiteral("密码"), m_top);
    Label2->setObjectName(QStringLiteral("Label2"));
    EPASS = new QLineEdit(m_top);
    EPASS->setObjectName(QStringLiteral("EPASS"));
    EPASS->setEchoMode(QLineEdit::Password);
    Label2->setBuddy(EPASS);

    CheckBox1 = new QCheckBox(QStringLiteral("保存密码"), m_top);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("启用代理"), m_top);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));

    BtnOk = new QPushButton(QStringLiteral("登陆"), m_top);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    // Pressing Enter anywhere in the dialog triggers login; Cancel is kept from becoming the
    // default.
    BtnOk->setDefault(true);
    BtnOk->setAutoDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("取消"), m_top);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);

    auto *head = new QHBoxLayout;
    head->addWidget(Image1, 0, Qt::AlignTop);
    head->addSpacing(8);
    head->addWidget(Linfo, 1, Qt::AlignVCenter);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addWidget(Label1, 0, 0);
    form->addWidget(EUSER, 0, 1);
    form->addWidget(Label2, 1, 0);
    form->addWidget(EPASS, 1, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(CheckBox1);
    checks->addSpacing(16);
    checks->addWidget(CheckBox2);
    checks->addStretch(1);
    form->addLayout(checks, 2, 1);
    form->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);

    auto *topLayout = new QVBoxLayout(m_top);
    topLayout->setContentsMargins(14, 12, 14, 12);
    topLayout->setSpacing(10);
    topLayout->addLayout(head);
    topLayout->addLayout(form);
    topLayout->addLayout(buttons);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Label3 = new QLabel(QStringLiteral("代理账号"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = new QLabel(QStringLiteral("代理密码"), Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(Panel1);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    auto *proxy = new QGridLayout(Panel1);
    proxy->setContentsMargins(14, 8, 14, 10);
    proxy->setHorizontalSpacing(10);
    proxy->addWidget(Label3, 0, 0);
    proxy->addWidget(Edit1, 0, 1);
    proxy->addWidget(Label4, 1, 0);
    proxy->addWidget(Edit2, 1, 1);
    proxy->setColumnStretch(1, 1);

    // The dialog has no layout of its own: the proxy panel sits below the top part and the
    // dialog's height is set by hand, so that showing the panel grows the dialog by exactly
    // the panel's height.
    const int width = 340;
    // The size hints are read only after all layouts are filled, so they cover every control.
    const int topHeight = m_top->sizeHint().height();
    const int panelHeight = Panel1->sizeHint().height();
    m_top->setGeometry(0, 0, width, topHeight);
    Panel1->setGeometry(0, topHeight, width, panelHeight);
    Panel1->hide();
    // The starting height is the top part alone, and CheckBox2Click changes the height later.
    setFixedSize(width, topHeight);

    connect(BtnOk, &QPushButton::clicked, this, Slot([this] { BtnOkClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // toggled also fires when FormCreate sets the box in code, so a saved proxy setting opens the
    // panel at once.
    connect(CheckBox2, &QCheckBox::toggled, this, Slot([this] { CheckBox2Click(); }));
}

void TFrmLogin::FormCreate() {
    EndWait();
    setWindowTitle(Global->Title + QStringLiteral("--登陆"));
    // A damaged store must not keep anyone from logging in: whatever fails here leaves an
    // empty history and no saved password.
    try {
        loadSavedLogin();
    } catch (...) {
    }
    Edit1->setText(Global->ProxyLogin);
    Edit2->setText(Global->ProxyPass);
    // Ticking runs CheckBox2Click, which shows the panel and grows the dialog.
    CheckBox2->setChecked(Global->Proxy == QLatin1String("1"));

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The dialog is centred after the proxy box is set, so a dialog already grown by the panel
        // is centred at its full height.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFrmLogin::loadSavedLogin() {
    TRegistry &reg = *Global->Reg;
    // Passing false means the key is not created; with no saved settings the controls stay empty.
    if (!reg.OpenKey(Global->RootKey + kSettingKey, false))
        return;
    EUSER->addItems(CommaTextToList(reg.ReadString(QStringLiteral("History"))));
    EUSER->setCurrentText(reg.ReadString(QStringLiteral("LastLogin")));
    CheckBox1->setChecked(reg.ReadString(QStringLiteral("SavePass")) == QLatin1String("1"));
    if (CheckBox1->isChecked()) {
        // The stored text is turned back into bytes and deciphered with Global->sKey, where false
        // selects deciphering, before it is decoded into the password field.
        const QByteArray saved = toAnsi(reg.ReadString(QStringLiteral("Pass")));
        EPASS->setText(fromAnsi(DesStr(saved, Global->sKey, false)));
    }
    reg.CloseKey();
}

void TFrmLogin::CheckBox2Click() {
    const bool on = CheckBox2->isChecked();
    Panel1->setVisible(on);
    // The height is the top part plus the panel only when it is shown. For example, a top part of
    // 150 and a panel of 70 give 220 when ticked and 150 when not.
    setFixedHeight(m_top->height() + (on ? Panel1->height() : 0));
    // Every toggle reloads the proxy fields from Global, so any edits not yet saved are discarded.
    Edit1->setText(Global->ProxyLogin);
    Edit2->setText(Global->ProxyPass);
}

void TFrmLogin::BtnOkClick() {
    // The normalised values are written back into the controls, so what is checked, sent and saved
    // is the same text the user sees.
    EUSER->setCurrentText(NormalLoginName(EUSER->currentText()));
    EPASS->setText(NormalPassword(EPASS->text()));
    Edit1->setText(Edit1->text().trimmed());
    Edit2->setText(Edit2->text().trimmed());

    // A missing name or password is reported in Linfo and leaves the dialog open without
    // contacting the server.
    if (EUSER->currentText().isEmpty()) {
        Linfo->setText(QStringLiteral("请输入登陆名"));
        return;
    }
    if (EPASS->text().isEmpty()) {
        Linfo->setText(QStringLiteral("请输入密码"));
        return;
    }

    // The proxy settings are stored and saved before the server is initialised, and they stay
    // saved even when the login then fails.
    Global->Proxy = CheckBox2->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    Global->ProxyLogin = Edit1->text();
    Global->ProxyPass = Edit2->text();
    Global->SaveIni();
    DM->InitServer();

    switch (LoginUser(EUSER->currentText(), EPASS->text(), *CDS)) {
    case LoginResult::NoConnection:
        // A connection failure shows a message box, while a refusal only changes Linfo; in both
        // cases the dialog stays open for another try.
        ShowMsg(QStringLiteral("连接错误,请重试"));
        return;
    case LoginResult::Refused:
        Linfo->setText(QStringLiteral("账号密码错误"));
        return;
    case LoginResult::Ok:
        break;
    }
    // The history and the password are saved only after a successful login.
    saveLogin();
    accept();
}

void TFrmLogin::saveLogin() {
    TRegistry &reg = *Global->Reg;
    // Passing true creates the key when it does not exist yet.
    if (!reg.OpenKey(Global->RootKey + kSettingKey, true))
        return;
    const QString login = EUSER->currentText();
    QString history = reg.ReadString(QStringLiteral("History"));
    const QStringList known = CommaTextToList(history);
    // Names are compared without regard to case. For example, with history "tom,ann" and login
    // "ANN", nothing is appended, but LastLogin still becomes "ANN".
    if (!known.contains(login, Qt::CaseInsensitive)) {
        // No comma is added before the first entry.
        if (!history.isEmpty())
            history += u',';
        history += login;
        reg.WriteString(QStringLiteral("History"), history);
    }
    reg.WriteString(QStringLiteral("LastLogin"), login);
    reg.WriteString(QStringLiteral("SavePass"),
                    CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    // Global->PASS is ciphered, not the field's text, and the bytes are stored as Latin-1. When
    // saving is off, Pass is overwritten with an empty string, which drops any password saved
    // before.
    reg.WriteString(QStringLiteral("Pass"),
                    CheckBox1->isChecked()
                        ? QString::fromLatin1(DesStr(toAnsi(Global->PASS), Global->sKey, true))
                        : QString());
    reg.CloseKey();
}
