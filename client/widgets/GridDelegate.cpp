// Cell editors. Every editor hands text to the model, which writes it to the
// field (the dataset converts and validates); an empty text clears the field.

#include "GridDelegate.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "CalcEval.h"
#include "GridModel.h"
#include "data/FormatSettings.h"

namespace {

// Editor of RadioGroup columns: one radio button per caption in Items, each with its index as its
// id in m_group, so the checked id indexes m_values, the column's ItemValues, to give the stored
// value.
class RadioEditor : public QWidget {
public:
    RadioEditor(const TGridColumn &col, QWidget *parent) : QWidget(parent), m_values(col.ItemValues)
    {
        // The background is filled so the cell's painted text does not show through the buttons.
        setAutoFillBackground(true);
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(4, 0, 4, 0);
        for (qsizetype i = 0; i < col.Items.size(); ++i) {
            auto *b = new QRadioButton(col.Items.at(i), this);
            m_group.addButton(b, int(i));
            l->addWidget(b);
        }
        l->addStretch(1);
    }
    void setValue(const QString &v)
    {
        // indexOf gives -1 for a value that is not in ItemValues, and no button has that id, so
        // button() answers null and the current check stays; the same happens for an index past
        // the last caption.
        if (auto *b = m_group.button(int(m_values.indexOf(v))))
            b->setChecked(true);
    }
    // With nothing checked, checkedId() is -1 and value(-1) answers an empty string, which clears
    // the field; a checked caption without a matching entry in ItemValues also gives an empty
    // string.
    QString value() const { return m_values.value(m_group.checkedId()); }

private:
    QStringList m_values;
    QButtonGroup m_group;
};

} // namespace

// The lowest date of the date editors: with the special value text set, an editor at this date
// shows a blank, and setModelData turns it back into an empty text.
QDate NullDateMarker()
{
    return QDate(1899, 12, 30);
}

TGridDelegate::TGridDelegate(TGridModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model)
{
}

QWidget *TGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const TGridColumn *col = m_model->columns().at(std::size_t(index.column()));
    switch (col->Editor()) {
    case TEditorKind::CheckBox:
        return nullptr; // toggled in place
    case TEditorKind::Date: {
        auto *e = new QDateEdit(parent);
        e->setDisplayFormat(QString::fromLatin1(FormatSettings::ShortDateFormat));
        e->setCalendarPopup(true);
        // The marker is the minimum so that stepping down to it, or setting it, shows the blank
        // special value text.
        e->setMinimumDate(NullDateMarker());
        e->setSpecialValueText(QStringLiteral(" "));
        return e;
    }
    case TEditorKind::DateTime: {
        auto *e = new QDateTimeEdit(parent);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        e->setCalendarPopup(true);
        e->setMinimumDate(NullDateMarker());
        e->setSpecialValueText(QStringLiteral(" "));
        return e;
    }
    case TEditorKind::FixedList:
    case TEditorKind::PickList: {
        auto *e = new QComboBox(parent);
        // Only PickList is editable, so a FixedList editor can hold nothing but one of its Items.
        e->setEditable(col->Editor() == TEditorKind::PickList);
        e->addItems(col->Items);
        return e;
    }
    case TEditorKind::Memo: {
        auto *e = new QPlainTextEdit(parent);
        e->setObjectName(QStringLiteral("MemoPopup"));
        return e;
    }
    case TEditorKind::RadioGroup:
        return new RadioEditor(*col, parent);
    case TEditorKind::Calc:
    case TEditorKind::Text:
        break;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *e = qobject_cast<QDateTimeEdit *>(editor)) {
        // QDateEdit is a QDateTimeEdit too; the text reader takes both forms.
        QDateTime t;
        // Text that does not parse, an empty field included, puts the editor on the marker date,
        // which shows as blank.
        if (TryStrToDateTime(text, t))
            e->setDateTime(t);
        else
            e->setDate(NullDateMarker());
    } else if (auto *c = qobject_cast<QComboBox *>(editor)) {
        // For an editable list, setCurrentIndex replaces the edit text with the item's text, or
        // with nothing when findText gives -1, so setEditText comes both before and after it to
        // keep the field's exact text; a fixed list with an unknown text ends with no selection.
        const int i = c->findText(text);
        if (c->isEditable())
            c->setEditText(text);
        c->setCurrentIndex(i);
        if (c->isEditable())
            c->setEditText(text);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(editor)) {
        m->setPlainText(text);
    } else if (auto *r = dynamic_cast<RadioEditor *>(editor)) {
        r->setValue(text);
    } else if (auto *l = qobject_cast<QLineEdit *>(editor)) {
        l->setText(text);
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void TGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                 const QModelIndex &index) const
{
    const TGridColumn *col = m_model->columns().at(std::size_t(index.column()));
    QString text;
    // QDateEdit is tested before QDateTimeEdit because every QDateEdit is also a QDateTimeEdit; a
    // date column therefore writes only the date.
    if (auto *e = qobject_cast<QDateEdit *>(editor)) {
        text = e->date() == NullDateMarker() ? QString() : DateToStr(e->date());
    } else if (auto *t = qobject_cast<QDateTimeEdit *>(editor)) {
        text = t->date() == NullDateMarker() ? QString() : DateTimeToStr(t->dateTime());
    } else if (auto *c = qobject_cast<QComboBox *>(editor)) {
        text = c->isEditable() ? c->currentText() : c->currentText();
        if (!c->isEditable() && c->currentIndex() < 0)
            return; // a fixed list accepts only its items
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(editor)) {
        text = m->toPlainText();
    } else if (auto *r = dynamic_cast<RadioEditor *>(editor)) {
        text = r->value();
    } else if (auto *l = qobject_cast<QLineEdit *>(editor)) {
        text = l->text();
        // A Calc text such as "12*3+4" evaluates to 40 and is written as FloatToStr(40); an
        // all-blank text skips the evaluation and is passed on unchanged.
        if (col->Editor() == TEditorKind::Calc && !text.trimmed().isEmpty()) {
            const auto v = CalcEval::evaluate(text);
            if (!v)
                return; // not a number: the field keeps its value
            text = FloatToStr(*v);
        }
    }
    model->setData(index, text, Qt::EditRole);
}

void TGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const TGridColumn *col = m_model->columns().at(std::size_t(index.column()));
    if (col->Editor() == TEditorKind::Memo) {
        // The memo drops down below its cell, wider and taller than the row.
        const QRect r = option.rect;
        // The width is at least PopupWidth and the height at least five rows or 120 pixels: a
        // 20-pixel row gives max(100, 120) = 120.
        editor->setGeometry(r.left(), r.top(), std::max(r.width(), col->PopupWidth),
                            std::max(r.height() * 5, 120));
        // Raised so the pop-up lies above the sibling widgets in the viewport that it overlaps.
        editor->raise();
        return;
    }
    if (col->Editor() == TEditorKind::RadioGroup) {
        const QRect r = option.rect;
        // Widened to the buttons' size hint so that no caption is cut off; the height stays the
        // row's.
        editor->setGeometry(r.left(), r.top(), std::max(r.width(), editor->sizeHint().width()),
                            r.height());
        return;
    }
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}

void TGridDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    // Group headings are painted across the row by the table itself.
    if (index.data(TGridModel::GroupRowRole).toBool())
        return;
    QStyleOptionViewItem opt = option;
    // Cells with a check state, the check box columns, are centred.
    if (index.data(Qt::CheckStateRole).isValid())
        opt.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(p, opt, index);
}
