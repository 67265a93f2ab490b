#pragma once
// TFormSMS ("发送短信"): takes the text of one SMS to the recipients the query frame
// collected, sends it through the SMS gateway and logs each accepted send in SMsLog. The
// dialog stays open for another text to the same recipients; it frees itself when closed.

#include <QDialog>
#include <QString>

#include <memory>

#include "query/HTTPRIO.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Billed SMS messages for a text of that many characters (UTF-16 units, as the gateways
// count them): one up to 70, otherwise one per 67.
int SmsSegments(int chars);

class TFormSMS : public QDialog {
    Q_OBJECT

public:
    explicit TFormSMS(QWidget *parent = nullptr);

    // The recipient list: mobile numbers joined by ",".
    QString Phone;
    // The gateway's transport; none: GetRidoziWSSoap makes one with Global's proxy settings.
    std::shared_ptr<THTTPRIO> HTTPRIO;

    QLabel *LINFO = nullptr;
    QPlainTextEdit *Memo1 = nullptr; // the recipient description
    QLabel *Label3 = nullptr;
    QPlainTextEdit *E3 = nullptr; // the message
    QLabel *LCount = nullptr;     // characters and SMS count of E3
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;

    void Button1Click();

private:
    void E3Change();
};
