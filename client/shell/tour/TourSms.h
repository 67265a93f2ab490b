#pragma once
// The screenshot tour's SMS picture.

#include <QString>

#include <functional>

class QWidget;

// "发送短信" over `parent` with the first contacts of the database that have a mobile
// number and a text typed in; `shoot` takes the picture "sms".
void TourSms(QWidget *parent, const std::function<void(QWidget &, const QString &)> &shoot);
