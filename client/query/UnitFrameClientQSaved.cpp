// TFrameClientQ: saved queries of "客户检索". The conditions of the search controls are kept
// in xSql under a name, privately or for everyone, and run again from the menu of "自定义"
// (and from the tree's "自定义" after its next build). The stored text keeps every single
// quote as "@@", which each reader turns back into a quote.

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "UnitFormSql.h"
#include "UnitFrameClientQ.h"
#include "data/ControlsGuard.h"
#include "data/UnitDM.h"
#include "data/UnitGlobal.h"
#include "data/UnitTool.h"
#include "widgets/Slot.h"
#include "widgets/WaitGuard.h"

qint64 TFrameClientQ::Tag(const QAction *item)
{
    return item ? item->data().toLongLong() : 0;
}

void TFrameClientQ::BtnCSTMouseUp()
{
    PopupMenu1->popup(BtnCST->mapToGlobal(QPoint(0, BtnCST->height())));
}

bool TFrameClientQ::eventFilter(QObject *watched, QEvent *event)
{
    // Any mouse button released over "自定义" opens the menu; the button's own click (the
    // keyboard's) does too, and is not emitted for a release taken here.
    if (watched == BtnCST && event->type() == QEvent::MouseButtonRelease && BtnCST->isEnabled() &&
        BtnCST->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        BtnCST->setDown(false);
        RunGuarded([this] { BtnCSTMouseUp(); });
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameClientQ::N1Click(QObject *Sender)
{
    const QString c = SqlCst();
    const QString name = InputBox(QStringLiteral("系统提示"), QStringLiteral("输入自定义名称"), QString()).trimmed();
    // A name of quotes alone would be stored blank.
    if (SqlStr(name, true).trimmed().isEmpty())
        return;
    const QString p = Sender == N1 ? QStringLiteral("1") : QStringLiteral("0");
    QString stored = c;
    stored.replace(u'\'', QStringLiteral("@@"));
    if (DoExecSql(QStringLiteral("INSERT xSql(UUID,SN,Sql,IsPub)Values(") + Global->UID + u',' + SqlStr(name) +
                  QStringLiteral(",'") + stored + QStringLiteral("',") + p + u')') < 0)
        ShowMsg(QStringLiteral("操作失败"), true);
    {
        WaitGuard wait(this);
        DM->LoadSavedQueries();
        SqlMemu();
    }
    ShowMsg(QStringLiteral("操作成功"));
}

void TFrameClientQ::N3Click()
{
    TFormSql::Execute(this);
    WaitGuard wait(this);
    DM->LoadSavedQueries();
    SqlMemu();
}

void TFrameClientQ::SqlMemu()
{
    const QList<QAction *> items = PopupMenu1->actions();
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (Tag(*it) != 0) {
            PopupMenu1->removeAction(*it);
            delete *it;
        }
    const TClientDataSet &sql = DM->CDSSQL;
    const int id = sql.FieldIndex(QStringLiteral("ID")), sn = sql.FieldIndex(QStringLiteral("SN")),
              pub = sql.FieldIndex(QStringLiteral("IsPub"));
    if (!sql.Active() || id < 0 || sn < 0 || pub < 0)
        return;
    for (int r = 0; r < sql.rowCount(); ++r) {
        QString caption = sql.displayText(r, sn);
        if (sql.displayText(r, pub) == QLatin1String("1"))
            caption += QStringLiteral("-公用");
        // "&" in a name is a letter, not a shortcut marker.
        auto *item = new QAction(caption.replace(u'&', QStringLiteral("&&")), PopupMenu1);
        item->setObjectName(QStringLiteral("SqlMu") + sql.displayText(r, id));
        item->setData(sql.value(r, id).toLongLong());
        connect(item, &QAction::triggered, this, Slot([this, item] { SqlMuClick(item); }));
        PopupMenu1->addAction(item);
    }
}

void TFrameClientQ::SqlMuClick(QObject *Sender)
{
    auto *item = qobject_cast<QAction *>(Sender);
    TClientDataSet &sql = DM->CDSSQL;
    // A query no longer listed runs nothing (rather than whichever row is current).
    if (!item || !sql.Active() || !sql.Locate(QStringLiteral("ID"), Tag(item)))
        return;
    WaitGuard wait(this);
    ControlsGuard detached({CDS2});
    QString text = sql.FieldByName(QStringLiteral("Sql"))->AsString();
    text.replace(QStringLiteral("@@"), QStringLiteral("'"));
    CDS2_TS.clear();
    DoGetSql(QStringLiteral("SELECT * FROM vClientLink WHERE 1=1 ") + SqlLimit() + text + QStringLiteral(" Order By ID DESC"),
             CDS2);
}
