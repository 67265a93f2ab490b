#include "DateEdit.h"

#include <QKeyEvent>

#include "GridDelegate.h"
#include "data/FormatSettings.h"

TDateEdit::TDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setDisplayFormat(QString::fromLatin1(FormatSettings::ShortDateFormat));
    setCalendarPopup(true);
    // The lowest date stands for "no date" and shows as a blank.
    setMinimumDate(NullDateMarker());
    setSpecialValueText(QStringLiteral(" "));
    setToolTip(QStringLiteral("Delete 清空"));
}

bool TDateEdit::IsEmpty() const
{
    return date() == NullDateMarker();
}

QString TDateEdit::Text() const
{
    return IsEmpty() ? QString() : DateToStr(date());
}

void TDateEdit::SetDate(const QDate &d)
{
    setDate(d.isValid() ? d : NullDateMarker());
}

void TDateEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete) {
        Clear();
        return;
    }
    // Typing into the blank would edit the hidden marker date.
    if (IsEmpty() && !e->text().isEmpty() && e->text().at(0).isDigit())
        SetDate(QDate::currentDate());
    QDateEdit::keyPressEvent(e);
}

void TDateEdit::mousePressEvent(QMouseEvent *e)
{
    // Presses on the text go to the line edit; this one is the pop-up button, and the
    // pop-up opens on the edit's date: today rather than the marker.
    if (IsEmpty())
        SetDate(QDate::currentDate());
    QDateEdit::mousePressEvent(e);
}
