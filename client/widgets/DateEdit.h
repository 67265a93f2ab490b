#pragma once
// TDateEdit: a date typed as text ("yyyy-MM-dd") or picked from a calendar that drops down
// from the button at its right end. The text may be cleared or half typed: screens read it
// as it stands and take it as a date only when it is one (IsValueOf kind 2), so a blank
// field means "no bound".

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

class TDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *parent = nullptr);

    // The date the text spells, or an invalid date.
    QDate Date() const;
    // Shows the date in the program's format; an invalid date clears the text.
    void SetDate(const QDate &date);
    // Drops the calendar down below the field, on the date shown (today when none).
    void ShowCalendar();

private:
    QCalendarWidget *m_calendar = nullptr; // a popup owned by this edit, made on first use
};
