/*
 * Runs the SMS log query for the tab. The constructor builds the toolbar and a read-only grid over
 * CDS. Init fills the user picker from DM->CDSUSER and sets both dates to today. Button4Click
 * rebuilds the statement each time from whichever filters are set and reloads CDS.
 */
#include "UnitFrameSmsLog.h"

#include <QComboBox>
#include <QDate>
#include <QPushButton>

#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/ComboItems.h"
#include "widgets/DateEdit.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

TFrameSmsLog::TFrameSmsLog(QWidget *parent)
    : TGridFrame(parent, "FrameSmsLog", QStringLiteral("短信记录"))
{
    addLayoutButtons();
    addExportButton();
    addLabel(QStringLiteral("所属用户"));
    CUNAME = addList("CUNAME");
    Date1 = new TDateEdit;
    Date1->setObjectName(QStringLiteral("Date1"));
    Date2 = new TDateEdit;
    Date2->setObjectName(QStringLiteral("Date2"));
    addLabel(QStringLiteral("日期"));
    addTool(Date1);
    addLabel(QStringLiteral("到"));
    addTool(Date2);
    Button4 = addButton("Button4", QStringLiteral("查询"));
    addStretch();
    connect(Button4, &QPushButton::clicked, this, Slot([this] { Button4Click(); }));

    struct Col {
        const char *field, *caption;
        int width;
    };
    for (const Col &c : {Col{"OrgName", "部门", 100}, Col{"UNAME", "用户", 100},
                         Col{"sTime", "时间", 140}, Col{"sContent", "内容", 200},
                         Col{"Infos", "说明", 300}})
        View1->AddColumn(QString::fromLatin1(c.field), QString::fromUtf8(c.caption), c.width);
    // Shown with its time, also at midnight.
    FindViewColumn(View1, QStringLiteral("sTime"))->SetEditor(TEditorKind::DateTime);
    FindViewColumn(View1, QStringLiteral("UNAME"))
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("总数 #"));
    ApplyRights(0, View1); // read-only
    View1->SetNavigatorVisible(true);
}

void TFrameSmsLog::Init()
{
    // The picker is refilled on each visit, so users added since the last visit appear in it.
    FillPicker(CUNAME, DM->CDSUSER, QStringLiteral("UNAME"));
    Date1->SetDate(QDate::currentDate());
    Date2->SetDate(QDate::currentDate());
}

void TFrameSmsLog::Button4Click()
{
    WaitGuard wait(this);
    ControlsGuard controls{CDS};
    // Global->MAXREC is joined into the text as it is, so the limit is the one read at login.
    // "WHERE 1=1" lets each optional filter begin with AND.
    QString sql = QStringLiteral("SELECT TOP ") + Global->MAXREC
                  + QStringLiteral(" * FROM vSmsLog WHERE 1=1");
    // A blank edit sets no bound; a day alone means its midnight, so the range runs up to
    // and including the midnight that ends the second day.
    if (IsValueOf(Date1->text(), 2))
        sql += QStringLiteral(" AND sTime >= ") + SqlStr(Date1->text());
    if (IsValueOf(Date2->text(), 2))
        sql += QStringLiteral(" AND sTime<=DateADD(Day,1,") + SqlStr(Date2->text()) + u')';
    // Index 0 adds no user filter. Any later entry filters on the integer stored beside its text,
    // for example "AND UUID = 7".
    if (CUNAME->currentIndex() > 0)
        sql += QStringLiteral(" AND UUID = ") + QString::number(CUNAME->currentData().toLongLong());
    // Newest entries come first, so when TOP cuts the result it is the oldest that drop out.
    sql += QStringLiteral(" Order By ID DESC");
    DoGetSql(sql, CDS);
    CDS->First();
}
