// TFrameClientQ: what the result grids do with the clients selected in them: move them to
// another owner with a reason, add them to the user's favourites or take them out again, and
// (administrators) delete them. Each collects the clients' IDs in the order the user selected
// the rows, after clearing the grid's own row filter.

#include <QComboBox>
#include <QPushButton>

#include "UnitFrameClientQ.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/GridLib.h"
#include "widgets/GridView.h"
#include "widgets/WaitGuard.h"

namespace {

// The client IDs of the selected rows, joined with ",".
QString idList(TGridView *view)
{
    return SelectedValues(view, QStringLiteral("ID")).join(u',');
}

} // namespace

void TFrameClientQ::BtnCHGClick()
{
    transfer(View1, CCHGTO, &TFrameClientQ::BtnS1Click);
}

void TFrameClientQ::BtnCHG2Click()
{
    transfer(View2, CCHGTO2, &TFrameClientQ::BtnS2Click);
}

void TFrameClientQ::transfer(TGridView *view, QComboBox *target, void (TFrameClientQ::*refresh)())
{
    if (target->currentIndex() <= 0)
        ShowMsg(QStringLiteral("请选择转移对象"), true);
    if (view->SelectedRowCount() == 0)
        ShowMsg(QStringLiteral("请选择记录"), true);
    // A cancelled prompt is an empty reason: the transfer goes on.
    const QString reason = InputBox(QStringLiteral("系统提示"), QStringLiteral("输入原因"), QString()).trimmed();
    const QString t = target->currentText();
    const QString k = QString::number(target->currentData().toLongLong());
    const QString L = idList(view);

    // One history row for each client that changes hands, then the move. Both go as one
    // request, which the server runs as one transaction: a move that fails takes its history
    // rows with it. The count answered is the last statement's, the clients moved.
    const QString history = QStringLiteral("INSERT ClientCHG(CID,DOUSER,FUSER,TUSER,Reason,DOID,FID,TOID) SELECT ID ,") +
                            SqlStr(Global->UNAME) + QStringLiteral(",UNAME,") + SqlStr(t) + u',' + SqlStr(reason) +
                            u',' + Global->UID + QStringLiteral(",ID,") + k +
                            QStringLiteral(" FROM vClient WHERE ID IN(") + L + QStringLiteral(") AND UUID<>") + k;
    const QString move =
        QStringLiteral("UPDATE  Client SET UUID=") + k + QStringLiteral(" WHERE ID IN(") + L + QStringLiteral(") AND UUID<>") + k;
    int c;
    {
        WaitGuard wait(this);
        c = DoExecSql(history + u' ' + move);
        if (c >= 0)
            (this->*refresh)();
    }
    if (c < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    ShowMsg(QStringLiteral("操作成功[") + QString::number(c) + u']');
}

void TFrameClientQ::BtnFVClick(QObject *Sender)
{
    TGridView *view = Sender == Button1 ? View2 : View1;
    if (ConfirmMsg(QStringLiteral("确定操作")) != 1)
        return;
    if (view->SelectedRowCount() == 0)
        ShowMsg(QStringLiteral("请选记录"), true);
    {
        WaitGuard wait(this);
        // One statement per row: a client already among the favourites is refused by the
        // database and skipped, the others go in.
        for (const QString &id : SelectedValues(view, QStringLiteral("ID")))
            (void)DoExecSql(QStringLiteral("INSERT ClientFav(CID,SUID) Values(") + id + u',' + Global->UID + u')');
    }
    ShowMsg(QStringLiteral("操作成功"));
}

void TFrameClientQ::Btn6DELClick()
{
    if (ConfirmMsg(QStringLiteral("确定操作")) != 1)
        return;
    if (View6->SelectedRowCount() == 0)
        ShowMsg(QStringLiteral("请选记录"), true);
    int result;
    {
        WaitGuard wait(this);
        result = DoExecSql(QStringLiteral("DELETE clientFav  WHERE CID IN(") + idList(View6) +
                           QStringLiteral(") AND SUID=") + Global->UID);
    }
    if (result < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    BtnS6Click();
}

void TFrameClientQ::BtnDELClick()
{
    // Only administrators see the button; the statement has no owner condition.
    if (Global->IsAdmin != 1)
        return;
    if (ConfirmMsg(QStringLiteral("确定删除")) != 1)
        return;
    if (View1->SelectedRowCount() == 0)
        ShowMsg(QStringLiteral("请选择记录"), true);
    int a;
    {
        WaitGuard wait(this);
        a = DoExecSql(QStringLiteral("DELETE  Client  WHERE ID IN(") + idList(View1) + u')');
        if (a >= 0)
            BtnS1Click();
    }
    if (a < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    ShowMsg(QStringLiteral("操作成功[") + QString::number(a) + u']');
}
