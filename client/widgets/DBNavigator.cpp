// Navigator buttons and their enabled states.

#include "DBNavigator.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include "DataSource.h"
#include "Slot.h"
#include "data/ClientDataSet.h"
#include "data/UnitTool.h"

namespace {

// Name, glyph and tooltip of one button. kButtons lists them in TNavigateBtn order, and the
// constructor indexes them by position.
struct ButtonDef {
    const char *name;
    const char *glyph;
    const char *hint;
};

// Glyphs rather than images: they scale with the font and need no resources.
const ButtonDef kButtons[] = {
    {"nbFirst", "«", "第一条"}, {"nbPrior", "‹", "上一条"}, {"nbNext", "›", "下一条"},
    {"nbLast", "»", "最后一条"}, {"nbInsert", "+", "新增"},  {"nbDelete", "−", "删除"},
    {"nbEdit", "✎", "编辑"},     {"nbPost", "✔", "保存"},    {"nbCancel", "✖", "取消"},
};

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Navigator"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    // One button per TNavigateBtn value. The index i is captured and cast back to the enum on
    // click, so kButtons must keep the enum's order.
    for (int i = 0; i < 9; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kButtons[i].name));
        b->setText(QString::fromUtf8(kButtons[i].glyph));
        b->setToolTip(QString::fromUtf8(kButtons[i].hint));
        b->setAutoRaise(true);
        b->setMinimumWidth(26);
        connect(b, &QToolButton::clicked, this, [this, i] { BtnClick(TNavigateBtn(i)); });
        layout->addWidget(b);
        m_buttons[std::size_t(i)] = b;
        m_visible[std::size_t(i)] = true;
    }
    layout->addStretch(1);
    updateButtons();
}

void TDBNavigator::SetDataSet(TClientDataSet *ds)
{
    attach(ds);
}

void TDBNavigator::SetDataSource(TDataSource *src)
{
    attach(src ? src->DataSet() : nullptr);
    if (src)
        connect(src, &TDataSource::dataSetChanged, this, &TDBNavigator::attach);
}

void TDBNavigator::attach(TClientDataSet *ds)
{
    // Every connection from the old dataset to this navigator is dropped before the new one is
    // followed.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    if (ds) {
        connect(ds, &TClientDataSet::reset, this, &TDBNavigator::updateButtons);
        connect(ds, &TClientDataSet::rowsInserted, this, &TDBNavigator::updateButtons);
        connect(ds, &TClientDataSet::rowsRemoved, this, &TDBNavigator::updateButtons);
        connect(ds, &TClientDataSet::currentChanged, this, &TDBNavigator::updateButtons);
        connect(ds, &TClientDataSet::stateChanged, this, &TDBNavigator::updateButtons);
    }
    updateButtons();
}

void TDBNavigator::SetButtonVisible(TNavigateBtn b, bool visible)
{
    m_visible[b] = visible;
    m_buttons[b]->setVisible(visible);
}

void TDBNavigator::BtnClick(TNavigateBtn b)
{
    TClientDataSet *ds = m_ds;
    // A hidden button does nothing, even when BtnClick is called directly.
    if (!ds || !m_visible[b])
        return;
    RunGuarded([&] {
        switch (b) {
        case nbFirst: ds->First(); break;
        case nbPrior: ds->Prior(); break;
        case nbNext: ds->Next(); break;
        case nbLast: ds->Last(); break;
        case nbInsert: ds->Insert(); break;
        case nbDelete:
            // Delete runs only on a non-empty dataset, and only when ConfirmMsg returns 1.
            if (!ds->IsEmpty() && ConfirmMsg(ConfirmDeleteText()) == 1)
                ds->Delete();
            break;
        case nbEdit: ds->Edit(); break;
        case nbPost: ds->Post(); break;
        case nbCancel: ds->Cancel(); break;
        }
    });
    // States are refreshed after every click, as well as through the dataset's signals.
    updateButtons();
}

void TDBNavigator::updateButtons()
{
    const bool active = m_ds && m_ds->Active();
    const TDataSetState st = active ? m_ds->State() : dsInactive;
    const bool editing = st == dsEdit || st == dsInsert;
    const bool empty = !active || m_ds->IsEmpty();
    const int row = active ? m_ds->currentRow() : -1;
    const int last = active ? m_ds->RecordCount() - 1 : -1;
    // While editing, all four moves stay enabled whatever the row. Otherwise, with 5 records on
    // row 0, first and prior are off while next and last are on; on row 4 it is the reverse.
    const bool canUp = active && !empty && (row > 0 || editing);
    const bool canDown = active && !empty && (row < last || editing);
    // The order follows TNavigateBtn: the four moves, then insert whenever the dataset is open,
    // and delete whenever there is a record. Edit needs a record and no edit in progress; post and
    // cancel work only while editing. Enabling a button does not show a hidden one.
    const bool enabled[9] = {canUp, canUp, canDown, canDown, active,
                             active && !empty, active && !empty && !editing, editing, editing};
    for (int i = 0; i < 9; ++i)
        m_buttons[std::size_t(i)]->setEnabled(enabled[i]);
}
