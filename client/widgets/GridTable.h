#pragma once
// The table part of a grid view: a QTableView with uniform row heights whose
// group headings are painted across the whole row after the cells, and a
// header that offers a filter button per column and lets the user drag a
// column out to the group-by box.

#include <QHeaderView>
#include <QTableView>

class TGridModel;

inline constexpr const char *kGridColumnMime = "application/x-crm-grid-column";

class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridHeader(QWidget *parent = nullptr);
    // Columns whose filter glyph is shown as active.
    void setFilteredColumns(const QList<int> &cols);
    void setFilterButtonsEnabled(bool on) { m_filterButtons = on; viewport()->update(); }

signals:
    void filterButtonClicked(int logicalIndex, QPoint globalPos);

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QRect filterButtonRect(const QRect &section) const;
    QList<int> m_filtered;
    bool m_filterButtons = true;
    int m_pressed = -1;
    QPoint m_pressPos;
};

class TGridTable : public QTableView {
    Q_OBJECT
public:
    explicit TGridTable(QWidget *parent = nullptr);
    TGridHeader *gridHeader() const { return m_header; }
    bool isEditing() const { return state() == EditingState; }

signals:
    void groupRowClicked(int row);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    TGridModel *gridModel() const;
    TGridHeader *m_header;
};
