/*
 * Dialog that sends one typed SMS text to the numbers in Phone through the gateway's BatchSend2
 * call and logs each send the gateway accepts. The count label is recomputed on every edit from
 * SmsSegments. The send runs under a wait guard. After the call, a transport or SOAP error only
 * shows a message, an answer starting with "-" is shown as a failure, and any other answer adds an
 * SMsLog row and clears the text.
 */
#include "query/UnitFormSMS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "query/RidoziWS.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

// One message for 1 to 70 units, otherwise ceil(chars / 67). Example: 70 gives 1; 71 gives
// (71+66)/67 = 2; 134 gives 2; 135 gives 3. Zero or less gives 0.
int SmsSegments(int chars)
{
    if (chars <= 0)
        return 0;
    return chars <= 70 ? 1 : (chars + 66) / 67;
}

TFormSMS::TFormSMS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSMS"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("发送短信"));

    LINFO = new QLabel(QStringLiteral("客户"), this);
    LINFO->setObjectName(QStringLiteral("LINFO"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Label3 = new QLabel(QStringLiteral("短信内容"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    E3 = new QPlainTextEdit(this);
    E3->setObjectName(QStringLiteral("E3"));
    Label3->setBuddy(E3);
    LCount = new QLabel(this);
    LCount->setObjectName(QStringLiteral("LCount"));
    LCount->setToolTip(QStringLiteral("70字以内计1条短信, 超过70字时每67字计1条"));
    Button1 = new QPushButton(QStringLiteral("发送"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LCount, 1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    layout->setSpacing(4);
    layout->addWidget(LINFO);
    layout->addWidget(Memo1, 4);
    layout->addSpacing(4);
    layout->addWidget(Label3);
    layout->addWidget(E3, 5);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    setFixedSize(445, 344);

    // Keeps LCount in step with every change to the message.
    connect(E3, &QPlainTextEdit::textChanged, this, [this] { E3Change(); });
    connect(Button1, &QPushButton::clicked, this, Slot([this] { Button1Click(); }));
    // The cancel button: Escape closes the dialog through reject() as well.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Fills LCount for the empty text before the dialog is shown.
    E3Change();
}

void TFormSMS::E3Change()
{
    // Counts UTF-16 units, so a character outside the BMP counts as two.
    const int chars = int(E3->toPlainText().size());
    LCount->setText(QStringLiteral("已输入 %1 字, 计 %2 条短信").arg(chars).arg(SmsSegments(chars)));
}

void TFormSMS::Button1Click()
{
    const QString text = E3->toPlainText();
    if (text.isEmpty())
        ShowMsg(QStringLiteral("请输入内容"), true);

    wire::Result<QString> answer = QString();
    {
        // The guard ends with this block, so no message box is shown while it is active.
        WaitGuard busy(this);
        auto rio = GetRidoziWSSoap(true, Global->WisUrl, HTTPRIO);
        answer = rio->BatchSend2(Global->WSULOGIN, Global->WSPASS, Phone, text, QString(),
                                 QString());
    }
    if (!answer) {
        // Nothing was sent, or nobody can tell: nothing is logged and the text stays.
        ShowMsg(QString::fromStdString(answer.error().message));
        return;
    }
    QString msg;
    // A gateway answer starting with "-" is shown after the failure prefix. Nothing is logged and
    // the text stays for another try.
    if (answer->startsWith(u'-')) {
        msg = QStringLiteral("失败:") + *answer;
    } else {
        // The description is logged on one line: each line break becomes two blanks.
        QString infos = Memo1->toPlainText();
        // Example: "Zhang\nLi" is logged as "Zhang  Li".
        infos.replace(u'\n', QStringLiteral("  "));
        (void)DoExecSql(QStringLiteral("INSERT SMsLog(UUID,sContent,Infos) Values(") + Global->UID
                        + QStringLiteral(",") + SqlStr(text) + QStringLiteral(",") + SqlStr(infos)
                        + QStringLiteral(")"));
        msg = QStringLiteral("发送成功");
        // Cleared only after a success, so the dialog is ready for a new text to the same
        // recipients.
        E3->clear();
    }
    ShowMsg(msg);
}
