#include "DateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QStyle>

#include "data/FormatSettings.h"

TDateEdit::TDateEdit(QWidget *parent) : QLineEdit(parent)
{
    setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
    setClearButtonEnabled(true);
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("DropDown"));
    drop->setToolTip(QStringLiteral("选择日期"));
    connect(drop, &QAction::triggered, this, &TDateEdit::ShowCalendar);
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
    const QDate shown = Date();
    m_calendar->setSelectedDate(shown.isValid() ? shown : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(rect().bottomLeft()));
    m_calendar->show();
}
