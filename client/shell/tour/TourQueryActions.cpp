/*
 * Takes administrator pictures of two actions of the client query frame, each composed over a
 * picture of the main window. shootOver grabs the window and paints pop-up pictures with a shadow
 * at given window positions. framed adds a drawn title bar and border to a dialog's own picture.
 * shootTransferReason selects three clients, picks a target user and shows the reason input
 * dialog. shootSavedQueries saves two searches through the frame's save handler, with NamePrompts
 * answering the name questions, and then shoots the custom-query menu and the management dialog.
 */
#include "TourQueryActions.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <deque>

#include "data/ClientDataSet.h"
#include "data/UnitTool.h"
#include "query/UnitFormSql.h"
#include "query/UnitFrameClientQ.h"
#include "shell/tour/TourQuery.h"
#include "shell/UnitFrmMain.h"
#include "widgets/GridView.h"
#include "widgets/QtPrompts.h"

namespace {

// Answers the name prompts of the saves from a list; everything else as the tour's own
// prompts do (messages to the error output, questions cancelled).
class NamePrompts final : public TPrompts {
public:
    // Keeps a reference to the prompts that were in use when it was made, so it must not outlive
    // them.
    explicit NamePrompts(TPrompts &outer) : m_outer(outer) {}
    std::deque<QString> names;

    void showMessage(const QString &title, const QString &text) override { m_outer.showMessage(title, text); }
    int confirm(const QString &title, const QString &text) override { return m_outer.confirm(title, text); }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        // Each input prompt takes the next queued name; with the queue empty it answers as a
        // cancel would.
        if (names.empty())
            return std::nullopt;
        QString n = names.front();
        names.pop_front();
        return n;
    }
    // File dialogs answer as if nothing was chosen, and links as if none was opened.
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }

private:
    TPrompts &m_outer;
};

// Five rounds of event processing let shown widgets lay out and paint before a grab.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A dialog as the desktop shows it: the offscreen platform draws no window frame, so the
// title bar is drawn here.
QPixmap framed(QWidget &dlg)
{
    const QPixmap body = dlg.grab();
    // The picture is the body plus a 28-pixel bar above it and a one-pixel border on each side and
    // below: a 300×200 dialog gives 302×229.
    const int bar = 28;
    QPixmap pm(body.width() + 2, body.height() + bar + 1);
    // This fill stays visible only as the border, since the bar and the body are drawn over the
    // rest.
    pm.fill(QColor(0x6b, 0x77, 0x80));
    QPainter p(&pm);
    p.fillRect(QRect(1, 1, body.width(), bar - 1), QColor(0xe9, 0xee, 0xf3));
    QFont f = dlg.font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(0x22, 0x33, 0x44));
    // The title is drawn at the left of the bar and stops 40 pixels short of the right edge, where
    // the close mark gets a 24-pixel box.
    p.drawText(QRect(10, 1, body.width() - 40, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, dlg.windowTitle());
    p.drawText(QRect(body.width() - 26, 1, 24, bar - 1), Qt::AlignCenter, QStringLiteral("✕"));
    p.drawPixmap(1, bar, body);
    return pm;
}

// The main window with pictures of its pop-ups drawn where they stand (window coordinates).
void shootOver(TFrmMain &w, const std::vector<std::pair<QPixmap, QPoint>> &popups, const QString &name,
               const TourShoot &shoot)
{
    settle();
    QPixmap pm = w.grab();
    {
        QPainter p(&pm);
        for (const auto &[popup, at] : popups) {
            // A soft shadow, as the desktop draws one under pop-ups.
            p.fillRect(QRect(at + QPoint(4, 4), popup.size()), QColor(0, 0, 0, 50));
            p.drawPixmap(at, popup);
        }
    }
    QLabel picture;
    picture.setPixmap(pm);
    picture.resize(pm.size());
    shoot(picture, name);
}

// Top-left corner that centres the picture in the window. An odd difference rounds down, and a
// picture larger than the window gives a negative position.
QPoint centred(const TFrmMain &w, const QPixmap &popup)
{
    return QPoint((w.width() - popup.width()) / 2, (w.height() - popup.height()) / 2);
}

void shootTransferReason(TFrmMain &w, TFrameClientQ *q, const TourShoot &shoot)
{
    q->Page1->setCurrentWidget(q->Tab1);
    TourClickGroup(q, QStringLiteral("全部客户"));
    TourSelectFirst(q->View1, 3);
    // A salesperson of another department takes the clients over.
    q->CCHGTO->setCurrentIndex(std::max(1, q->CCHGTO->findText(QStringLiteral("销售二部-"), Qt::MatchStartsWith)));
    settle();
    // The unique_ptr owns the dialog, which is destroyed when the function returns.
    std::unique_ptr<QInputDialog> prompt(MakeInputDialog(&w, QStringLiteral("系统提示"), QStringLiteral("输入原因"), {}));
    prompt->setTextValue(QStringLiteral("原负责人调岗，客户转交跟进"));
    prompt->resize(360, prompt->sizeHint().height());
    prompt->show();
    settle();
    // As just typed: the cursor at the end, nothing selected.
    if (auto *edit = prompt->findChild<QLineEdit *>())
        edit->end(false);
    settle();
    const QPixmap pm = framed(*prompt);
    // shootOver settles once more before it grabs the window with the dialog's picture centred
    // over it.
    shootOver(w, {{pm, centred(w, pm)}}, QStringLiteral("transfer-reason"), shoot);
    prompt->hide();
}

void shootSavedQueries(TFrmMain &w, TFrameClientQ *q, const TourShoot &shoot)
{
    q->Page1->setCurrentWidget(q->Tab2);
    {
        // names wraps the current prompts, and the scope object puts it in use for this block, so
        // the name questions of both saves are answered from its queue.
        NamePrompts names(Prompts());
        PromptsScope scope(names);
        TourChoose(q->CsLevel, QStringLiteral("正式客户"));
        TourChoose(q->CProvince, QStringLiteral("浙江"));
        names.names = {QStringLiteral("浙江正式客户")};
        // The same handler saves first with N1 and then with N2 as sender. Each save uses the
        // search fields as they are at that moment and one queued name.
        q->N1Click(q->N1);
        q->CsLevel->setCurrentIndex(0);
        q->CProvince->setCurrentIndex(0);
        q->EClientName->setText(QStringLiteral("科技"));
        names.names = {QStringLiteral("科技类公司")};
        q->N1Click(q->N2);
        q->EClientName->clear();
    }
    // Triggers every menu action whose text is "浙江正式客户-公用", which runs that saved query.
    for (QAction *a : q->PopupMenu1->actions())
        if (a->text() == QStringLiteral("浙江正式客户-公用"))
            a->trigger();
    // The result grid's selection and the label LT2 are cleared before the menu picture is taken.
    q->View2->ClearSelection();
    q->LT2->setText(QString());
    settle();

    // The menu opens just below the button BtnCST, and the same point mapped into window
    // coordinates places its picture.
    q->PopupMenu1->popup(q->BtnCST->mapToGlobal(QPoint(0, q->BtnCST->height())));
    settle();
    const QPoint at = w.mapFromGlobal(q->BtnCST->mapToGlobal(QPoint(0, q->BtnCST->height())));
    shootOver(w, {{q->PopupMenu1->grab(), at}}, QStringLiteral("custom-queries-menu"), shoot);
    q->PopupMenu1->hide();

    auto *form = new TFormSql(&w); // frees itself when closed
    form->Init();
    form->show();
    settle();
    const QPixmap pm = framed(*form);
    shootOver(w, {{pm, centred(w, pm)}}, QStringLiteral("custom-queries-manage"), shoot);
    // Closing the form is what frees it, so it is not deleted here.
    form->close();
}

} // namespace

void TourQueryActions(TFrmMain &w, const QString &tag, const TourShoot &shoot)
{
    // Only the tag "admin" takes these pictures.
    if (tag != QLatin1String("admin"))
        return;
    auto *q = TourOpenQueryFrame(w);
    if (!q)
        return;
    shootTransferReason(w, q, shoot);
    shootSavedQueries(w, q, shoot);
    // Leaves the frame on Tab1 for the tours that follow.
    q->Page1->setCurrentWidget(q->Tab1);
}
