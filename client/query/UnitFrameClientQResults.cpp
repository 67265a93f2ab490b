// TFrameClientQ: the queries of the seven result tabs, their totals, and "只保留一个联系人".
// Every query runs with the frame busy and its lists detached from their grids, both undone
// however it ends.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "ConversionChart.h"
#include "UnitFrameClientQ.h"
#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/DateEdit.h"
#include "widgets/GridView.h"
#include "widgets/WaitGuard.h"

namespace {

QString like(const QString &text)
{
    return SqlStr(QStringLiteral("%") + text + QStringLiteral("%"));
}

// " AND <column>=" + the id of the chosen user or department, when one other than
// "-全部-" is chosen.
QString idCondition(const QComboBox *box, const char *column)
{
    if (box->currentIndex() <= 0)
        return {};
    return QStringLiteral(" AND ") + QString::fromLatin1(column) + u'=' +
           QString::number(box->currentData().toLongLong());
}

// The text of an edit, trimmed in place.
QString trimmed(QLineEdit *edit)
{
    edit->setText(edit->text().trimmed());
    return edit->text();
}

// A count read through DoGetValue as the label shows it (the value, the server's error text,
// or nothing).
QString countText(const QString &sql)
{
    return DoGetValue(sql).toString();
}

QString top()
{
    return QStringLiteral("SELECT TOP ") + Global->MAXREC + QStringLiteral(" * FROM ");
}

} // namespace

void TFrameClientQ::BtnS1Click()
{
    WaitGuard wait(this);
    {
        // The grid reports its new rows, focus and selection meanwhile: the details are
        // loaded once, below.
        TLoadingFlag loading(m_loading);
        ControlsGuard detached({CDS1});
        const QString typed = EF->currentText().trimmed();
        EF->setEditText(typed);
        if (!typed.isEmpty() && EF->findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
            // The history is sorted.
            int at = 0;
            while (at < EF->count() && QString::localeAwareCompare(EF->itemText(at), typed) < 0)
                ++at;
            EF->insertItem(at, typed);
            EF->setEditText(typed);
        }
        const TNodeData *node = NodeData(Tree1->currentItem());
        const QString conditions = SqlLimit() + (node && node->IsSearch == 2 ? node->sql : QString()) +
                                   idCondition(EUSER, "UUID") + idCondition(EORG, "OrgID") + ContactSearchSql(typed);
        DoGetSql(top() + QStringLiteral("vClient WHERE 1=1 ") + conditions + QStringLiteral(" Order By ID DESC"), CDS1);
        if (node)
            PREID = node->ID;
        LT->setText(QStringLiteral("总计:") +
                    countText(QStringLiteral("SELECT COUNT(*) FROM vClient WHERE 1=1 ") + conditions));
        CDS1->First();
        EF->setEditText(QString());
    }
    {
        // The current client is the selected one, as a click would leave it.
        TLoadingFlag loading(m_loading);
        if (!CDS1->IsEmpty())
            View1->SelectRow(CDS1->currentRow());
    }
    CDS1AfterScroll();
}

void TFrameClientQ::BtnS2Click()
{
    WaitGuard wait(this);
    ControlsGuard detached({CDS2});
    const QString c = SqlCst();
    const QString where = QStringLiteral(" WHERE 1=1 ") + SqlLimit() + c;
    CDS2_TS.clear();
    DoGetSql(top() + QStringLiteral("vClientLink") + where + QStringLiteral(" Order By ID DESC"), CDS2);
    const QString contacts = countText(QStringLiteral("SELECT COUNT(*) FROM vClientLink") + where);
    const QString clients = countText(QStringLiteral("SELECT COUNT(DISTINCT ID) FROM vClientLink") + where);
    LT2->setText(QStringLiteral("总计 客户:") + clients + QStringLiteral(",联系人:") + contacts);
}

void TFrameClientQ::CheckBox1Click()
{
    ControlsGuard detached({CDS2});
    CDS2_TS.clear();
    CDS2->SetFiltered(CheckBox1->isChecked());
}

void TFrameClientQ::BtnS3Click()
{
    WaitGuard wait(this);
    ControlsGuard detached({CDS3});
    QString sql = top() + QStringLiteral("vClientRec WHERE 1=1 ") + SqlLimit() + idCondition(CUSER3, "UUID");
    if (IsValueOf(DATE3_1->text(), 2))
        sql += QStringLiteral(" AND sTime >= ") + SqlStr(DATE3_1->text());
    // The upper bound reaches to midnight at the end of the day.
    if (IsValueOf(DATE3_2->text(), 2))
        sql += QStringLiteral(" AND sTime<=DateADD(Day,1,") + SqlStr(DATE3_2->text()) + u')';
    if (const QString t = trimmed(EGPEOPLE3); !t.isEmpty())
        sql += QStringLiteral(" AND GPEOPLE LIKE  ") + like(t);
    DoGetSql(sql + QStringLiteral(" Order By sTime DESC"), CDS3);
}

void TFrameClientQ::BtnS4Click()
{
    WaitGuard wait(this);
    ControlsGuard detached({CDS4});
    QString sql = QStringLiteral("SELECT  TOP ") + Global->MAXREC + QStringLiteral(" * FROM vClientSale WHERE 1=1 ") +
                  SqlLimit() + idCondition(CUSER4, "UUID");
    if (IsValueOf(Date4_1->text(), 2))
        sql += QStringLiteral(" AND sDate >= ") + SqlStr(Date4_1->text());
    if (IsValueOf(Date4_2->text(), 2))
        sql += QStringLiteral(" AND sDate<=") + SqlStr(Date4_2->text());
    if (const QString t = trimmed(E4GPEOPLE); !t.isEmpty())
        sql += QStringLiteral(" AND GPEOPLE LIKE  ") + like(t);
    DoGetSql(sql + QStringLiteral(" Order By sDate DESC"), CDS4);
}

void TFrameClientQ::BtnS5Click()
{
    WaitGuard wait(this);
    ControlsGuard detached({CDS5});
    DoGetSql(top() + QStringLiteral("vClientShare WHERE 1=1 ") + SqlLimit() + idCondition(CUSER5_1, "UUID") +
                 idCondition(CUSER5_2, "SHAREID") + QStringLiteral(" Order By ID DESC"),
             CDS5);
}

void TFrameClientQ::BtnS6Click()
{
    WaitGuard wait(this);
    ControlsGuard detached({CDS6});
    const QString typed = trimmed(EF6);
    DoGetSql(top() + QStringLiteral("vClientFav WHERE SUID=") + Global->UID + SqlLimit() + ContactSearchSql(typed) +
                 idCondition(CUSER6, "UUID") + QStringLiteral(" Order By ID DESC"),
             CDS6);
}

void TFrameClientQ::BtnS7Click()
{
    WaitGuard wait(this);
    {
        ControlsGuard detached({CDS7, CDS8});
        // The dates go in as typed; a quote typed into one is dropped, so the text can only
        // ever be an argument of the call.
        const QString args = QStringLiteral(" '") + SqlStr(DATE7_1->text(), true) + QStringLiteral("','") +
                             SqlStr(DATE7_2->text(), true) + u'\'';
        DoGetSql(QStringLiteral("GetOrgTj") + args, CDS7);
        DoGetSql(QStringLiteral("GetUserTj") + args, CDS8);
    }
    ChartZHL->Load(*CDS7, *CDS8);
}
