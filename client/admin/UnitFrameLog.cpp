/*
 * Builds the log tab's filter bar and read-only grid, and turns the chosen filters into a single
 * SELECT on xLog. The constructor places the user list, the kind list, the text box and the search
 * button. Both the button and Enter in the text box run BtnSClick. Init fills the user list from
 * the data module's user dataset and resets the kind list before restoring the saved layout.
 * BtnSClick reads the three filters, appends one condition for each filter that is set, and loads
 * the newest rows into CDS.
 */
#include "UnitFrameLog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/ClientDataSet.h"
#include "data/ControlsGuard.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/ComboItems.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

TFrameLog::TFrameLog(QWidget *parent) : TGridFrame(parent, "FrameLog", QStringLiteral("日志"))
{
    addLayoutButtons();
    addExportButton();
    EUSER = addList("EUSER");
    combo1 = addList("combo1");
    combo1->setMinimumWidth(0);
    // The kinds of entry the client writes.
    combo1->addItems({QStringLiteral("-全部-"), QStringLiteral("删客户"), QStringLiteral("删联系人"),
                      QStringLiteral("删跟进记录"), QStringLiteral("删成单记录")});
    Edit1 = addEdit("Edit1", QStringLiteral("内容"));
    BtnS = addButton("BtnS", QStringLiteral("查询"));
    addStretch();
    connect(BtnS, &QPushButton::clicked, this, Slot([this] { BtnSClick(); }));
    connect(Edit1, &QLineEdit::returnPressed, this, Slot([this] { BtnSClick(); }));

    View1->AddColumn(QStringLiteral("iTIME"), QStringLiteral("时间"), 150)
        ->SetEditor(TEditorKind::DateTime);
    View1->AddColumn(QStringLiteral("UNAME"), QStringLiteral("姓名"), 100)
        ->SetFooterSummary(TSummaryKind::Count, QStringLiteral("总数 #"));
    View1->AddColumn(QStringLiteral("sType"), QStringLiteral("类型"), 100);
    View1->AddColumn(QStringLiteral("Msg"), QStringLiteral("内容"), 300);
    ApplyRights(0, View1); // read-only
    View1->SetNavigatorVisible(true);
}

void TFrameLog::Init()
{
    WaitGuard wait(this);
    FillPicker(EUSER, DM->CDSUSER, QStringLiteral("UNAME"));
    combo1->setCurrentIndex(0);
    RestoreLayout();
}

void TFrameLog::BtnSClick()
{
    WaitGuard wait(this);
    ControlsGuard controls{CDS};
    Edit1->setText(Edit1->text().trimmed());
    // WHERE 1=1 lets each filter below start with AND, whether or not an earlier filter added a
    // condition.
    QString sql = QStringLiteral("SELECT TOP ") + Global->MAXREC
                  + QStringLiteral(" * FROM xLog WHERE 1=1 ");
    // An entry whose data is missing or not a number reads as 0, and 0 adds no user condition.
    const qlonglong u = EUSER->currentData().toLongLong();
    if (u != 0)
        sql += QStringLiteral(" AND UUID=") + QString::number(u);
    // Index 0 is "-全部-", so only a named kind filters; its caption is the stored sType value,
    // quoted through SqlStr.
    if (combo1->currentIndex() > 0)
        sql += QStringLiteral(" AND sType=") + SqlStr(combo1->currentText());
    // The text was trimmed above, so blanks alone add no filter; typing abc gives the pattern
    // %abc%.
    if (!Edit1->text().isEmpty())
        sql += QStringLiteral(" AND Msg LIKE ") + SqlStr(u'%' + Edit1->text() + u'%');
    // Descending IDs put the newest entries first, so TOP keeps the latest MAXREC of them.
    sql += QStringLiteral(" Order By ID DESC");
    DoGetSql(sql, CDS);
}
