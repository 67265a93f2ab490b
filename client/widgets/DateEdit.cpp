/*
 * A line edit that holds a date as text, with a trailing action that opens a calendar popup;
 * clicking or activating a day writes it back as text. Date parses the text each time it is read,
 * so the text is the only state apart from the popup, which is made on first use.
 */
#include "DateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QPainter>

#include "data/FormatSettings.h"

namespace {

// A small calendar sheet: the button that drops the calendar down.
QIcon calendarIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QColor ink(0x4a, 0x5a, 0x6a);
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(1, 3, 13, 11);
    p.fillRect(2, 4, 12, 3, QColor(0x3d, 0x7c, 0xc9));
    p.drawLine(4, 1, 4, 4);
    p.drawLine(11, 1, 11, 4);
    for (int y : {9, 12})
        for (int x : {4, 7, 10})
            p.fillRect(x, y - 1, 2, 2, ink);
    return QIcon(pm);
}

} // namespace

TDateEdit::TDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    setClearButtonEnabled(true);
    QAction *drop = addAction(calendarIcon(), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("DropDown"));
    drop->setToolTip(QStringLiteral("选择日期"));
    connect(drop, &QAction::triggered, this, &TDateEdit::ShowCalendar);
    // Wide enough for a date, plus room for the clear button and the calendar action.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 64);
}

QDate TDateEdit::Date() const
{
    QDate d;
    return TryStrToDate(text(), d) ? d : QDate();
}

void TDateEdit::SetDate(const QDate &date)
{
    setText(date.isValid() ? DateToStr(date) : QString());
}

void TDateEdit::ShowCalendar()
{
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        // As a Popup window, the calendar closes when the user clicks outside it. It is shown
        // again by the next ShowCalendar.
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setObjectName(QStringLiteral("Calendar"));
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate d) {
            SetDate(d);
            m_calendar->hide();
            setFocus();
        });
        connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate d) {
            SetDate(d);
            m_calendar->hide();
            setFocus();
        });
    }
    // The popup opens on the typed date, or on today if there is none. It is placed under the
    // field's bottom-left corner, in screen coordinates.
    const QDate shown = Date();
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(rect().bottomLeft()));
    m_calendar->show();
}
