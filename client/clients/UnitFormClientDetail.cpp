/*
 * A modal window holding one TFrameClient that fills it without margins. Execute creates it, loads
 * one client through the frame's InitDetail and shows it modally.
 */
#include "UnitFormClientDetail.h"

#include <QVBoxLayout>

#include "UnitFrameClient.h"

TFormClientDetail::TFormClientDetail(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormClientDetail"));
    setWindowTitle(QStringLiteral("客户详细"));
    resize(1017, 686);
    m_frame = new TFrameClient(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // Centred on the main window (the owner's window), not on the screen.
    if (owner) {
        const QRect area = owner->window()->frameGeometry();
        // Example: an owner window centred at (960,540) puts the top-left of this 1017×686 window
        // at (452,197).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void TFormClientDetail::InitDetail(const QString &ID)
{
    m_frame->InitDetail(ID);
}

void TFormClientDetail::Execute(QWidget *owner, const QString &ID)
{
    auto *w = new TFormClientDetail(owner);
    // The window deletes itself when closed, so w is not touched after exec returns.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->InitDetail(ID);
    w->exec();
}
