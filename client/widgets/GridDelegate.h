#pragma once
// Cell editors of the grid: the editor a column asks for (text, date,
// date-time, fixed list, pick list, memo pop-up, radio group, calculator);
// check boxes toggle in place without an editor.

#include <QStyledItemDelegate>

class TGridModel;

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TGridDelegate(TGridModel *model, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    TGridModel *m_model; // not owned
};

// Date editors show this as empty: the stand-in for a null date.
QDate NullDateMarker();
