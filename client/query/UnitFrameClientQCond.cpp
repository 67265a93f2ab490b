// TFrameClientQ: the conditions the result tabs append after " WHERE 1=1 ": which clients the
// user may see (SqlLimit) and what the search controls of "客户检索" ask for (SqlCst).

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

#include "UnitFrameClientQ.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/DateEdit.h"

namespace {

// A saved query keeps the quotes of its condition as "@@" and turns them back into quotes
// when it runs (for every user, when the query is public). Text that already holds "@@"
// would come back as quotes that end its literal, so it never reaches a condition: removing
// every pair leaves no "@@" behind, because runs of "@" shrink to one or none.
QString withoutQuoteMarks(QString text)
{
    return text.remove(QStringLiteral("@@"));
}

// The text of an edit without "@@", trimmed, written back so the field shows what is
// searched for.
QString searchText(QLineEdit *edit)
{
    edit->setText(withoutQuoteMarks(edit->text()).trimmed());
    return edit->text();
}

QString like(const QString &text)
{
    return SqlStr(QStringLiteral("%") + text + QStringLiteral("%"));
}

// The text of the chosen item, or empty when "-全部-" (item 0) or nothing is chosen.
QString chosen(const QComboBox *box)
{
    return box->currentIndex() > 0 ? withoutQuoteMarks(box->currentText()) : QString();
}

// Entry `index` of a column list such as "FLD3,FLD7,"; empty when there is none.
QString columnAt(const QString &columns, int index)
{
    const QStringList list = columns.split(u',');
    return index >= 0 && index < list.size() ? list.at(index) : QString();
}

} // namespace

QString TFrameClientQ::SqlLimit() const
{
    if (Global->IsSearchAll == 1)
        return {};
    const QString shared = QStringLiteral(" OR ID IN(SELECT CID FROM ClientShare WHERE UUID=") + Global->UID +
                           QStringLiteral("))");
    if (Global->IsSearchOrg == 1)
        return QStringLiteral(" AND (OrgID=") + Global->OrgID + shared;
    return QStringLiteral(" AND (UUID=") + Global->UID +
           QStringLiteral(" OR UUID IN(SELECT UUID FROM xSRoleD WHERE SRoleID=") + Global->SRoleID +
           QStringLiteral(")") + shared;
}

QString TFrameClientQ::SqlCst()
{
    QString s;
    if (const QString t = searchText(EClientName); !t.isEmpty())
        s += QStringLiteral(" AND ClientName LIKE ") + like(t);
    if (CUNAME->currentIndex() > 0)
        s += QStringLiteral(" AND UUID = ") + QString::number(CUNAME->currentData().toLongLong());
    const QString inContacts = QStringLiteral(" AND ID IN (SELECT CID FROM ClientLink WHERE  ");
    if (const QString t = searchText(ESNAME); !t.isEmpty())
        s += inContacts + QStringLiteral("SNAME LIKE ") + like(t) + u')';
    if (const QString t = searchText(ELINK); !t.isEmpty()) {
        const QString l = like(t);
        s += inContacts + QStringLiteral("Tel LIKE ") + l + QStringLiteral(" OR Fax LIKE ") + l +
             QStringLiteral(" OR Phone LIKE ") + l + QStringLiteral(" OR HomeTel LIKE ") + l +
             QStringLiteral(" OR QQ LIKE ") + l + u')';
    }
    if (const QString t = searchText(EsMemo); !t.isEmpty())
        s += inContacts + QStringLiteral("sMemo LIKE ") + like(t) + u')';
    const std::pair<const QComboBox *, const char *> picks[] = {
        {CsLevel, " AND sLevel = "},   {CsType, " AND sType = "},       {CconsultType, " AND consultType = "},
        {CTrade, " AND Trade = "},     {COrgName, " AND OrgName = "},   {CProvince, " AND Province = "},
        {CCity, " AND City = "}};
    for (auto [box, fragment] : picks)
        if (box->currentIndex() > 0)
            s += QString::fromLatin1(fragment) + SqlStr(chosen(box));
    const QString cst1 = searchText(ECST1);
    if (const QString column = columnAt(FLD1, CCST1->currentIndex()); !column.isEmpty() && !cst1.isEmpty())
        s += QStringLiteral(" AND ") + column + QStringLiteral(" LIKE ") + like(cst1);
    const QString cst2 = searchText(ECST2);
    if (const QString column = columnAt(FLD2, CCST2->currentIndex()); !column.isEmpty() && !cst2.isEmpty())
        s += inContacts + column + QStringLiteral(" LIKE ") + like(cst2) + u')';

    static const char *const lower[] = {" AND INDATE >= ", " AND LDATE >= ", " AND NextDate >= ",
                                        " AND ID IN (SELECT CID FROM ClientLink WHERE  Born >= "};
    static const char *const upper[] = {" AND INDATE <= ", " AND LDATE <= ", " AND NextDate <= ",
                                        " AND ID IN (SELECT CID FROM ClientLink WHERE  Born <= "};
    const int item = RadioGroup1ItemIndex();
    const std::pair<const TDateEdit *, const char *const *> bounds[] = {{Date1, lower}, {Date2, upper}};
    for (auto [edit, fragments] : bounds)
        if (item >= 0 && item < 4 && IsValueOf(edit->text(), 2))
            s += QString::fromLatin1(fragments[item]) + SqlStr(edit->text()) + (item == 3 ? QStringLiteral(")") : QString());
    return s;
}

int TFrameClientQ::RadioGroup1ItemIndex() const
{
    return RadioGroup1Items->checkedId();
}

void TFrameClientQ::SetRadioGroup1ItemIndex(int index)
{
    if (auto *b = RadioGroup1Items->button(index))
        b->setChecked(true);
}
