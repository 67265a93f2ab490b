#pragma once
// TDateEdit: a date edit that may be empty, for search bounds. Empty shows blank and reads as
// no date; Delete empties it; a digit typed into the empty edit, or its calendar pop-up, starts
// from today. Text() is what the edit shows: the date in the program's short format
// ("yyyy-MM-dd"), or an empty text.

#include <QDateEdit>

class TDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TDateEdit(QWidget *parent = nullptr);

    QString Text() const;
    bool IsEmpty() const;
    // An invalid date empties the edit.
    void SetDate(const QDate &d);
    void Clear() { SetDate(QDate()); }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
};
