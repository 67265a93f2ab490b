/*
 * A widget that pairs two radio buttons with a horizontal bar chart of conversion rates, per
 * department or per user. Load reads both result lists into Rows at once, so switching kinds needs
 * no new data. Show records the kind and checks its button, and redraw refills the single bar set
 * and both axes from the rows of that kind. Names and Rates answer from the same rows that redraw
 * last drew.
 */
#include "ConversionChart.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

#include "data/ClientDataSet.h"

TConversionChart::TConversionChart(QWidget *parent) : QWidget(parent), m_chart(new QChart)
{
    ByDepartment = new QRadioButton(QStringLiteral("按部门"), this);
    ByDepartment->setObjectName(QStringLiteral("ChartByDepartment"));
    ByUser = new QRadioButton(QStringLiteral("按用户"), this);
    ByUser->setObjectName(QStringLiteral("ChartByUser"));
    ByDepartment->setChecked(true);
    // Only ByDepartment is connected. Both buttons are auto-exclusive children of this widget, so
    // checking ByUser unchecks ByDepartment, and that false toggle shows the users. Show then
    // checks a button that is already checked, so no further signal fires.
    connect(ByDepartment, &QRadioButton::toggled, this, [this](bool on) { Show(on ? Kind::Departments : Kind::Users); });

    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(4, 4, 12, 4));
    m_view = new QChartView(m_chart, this); // takes the chart
    m_view->setObjectName(QStringLiteral("ChartView"));
    m_view->setRenderHint(QPainter::Antialiasing);

    m_set = new QBarSet(QStringLiteral("转化率(%)"));
    m_set->setColor(QColor(0x3d, 0x7c, 0xc9));
    m_set->setLabelColor(QColor(0x1d, 0x2a, 0x36));
    m_series = new QHorizontalBarSeries;
    m_series->append(m_set);
    m_series->setBarWidth(0.7);
    m_series->setLabelsVisible(true);
    m_series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    m_series->setLabelsFormat(QStringLiteral("@value"));
    m_series->setLabelsPrecision(4);
    m_chart->addSeries(m_series);
    m_names = new QBarCategoryAxis;
    m_chart->addAxis(m_names, Qt::AlignLeft);
    m_series->attachAxis(m_names);
    m_values = new QValueAxis;
    m_values->setLabelFormat(QStringLiteral("%d"));
    m_chart->addAxis(m_values, Qt::AlignBottom);
    m_series->attachAxis(m_values);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 0);
    bar->addWidget(new QLabel(QStringLiteral("图表:"), this));
    bar->addWidget(ByDepartment);
    bar->addWidget(ByUser);
    bar->addStretch(1);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addLayout(bar);
    l->addWidget(m_view, 1);
    // With nothing loaded yet, the chart starts with the title ending in ": 无数据" and its category
    // axis hidden.
    redraw();
}

TConversionChart::Rows TConversionChart::read(const TClientDataSet &ds, const QString &nameField)
{
    Rows rows;
    // A closed data set, or a missing name or zhl column, yields empty rows rather than an error.
    const int name = ds.Active() ? ds.FieldIndex(nameField) : -1;
    const int rate = ds.Active() ? ds.FieldIndex(QStringLiteral("zhl")) : -1;
    if (name < 0 || rate < 0)
        return rows;
    for (int r = 0; r < ds.rowCount(); ++r) {
        rows.names << ds.displayText(r, name);
        // A null rate becomes 0, so names and rates keep the same length, which redraw relies on
        // when it indexes both by i.
        rows.rates.push_back(ds.isNull(r, rate) ? 0.0 : ds.floatAt(r, rate));
    }
    return rows;
}

void TConversionChart::Load(const TClientDataSet &Departments, const TClientDataSet &Users)
{
    m_departments = read(Departments, QStringLiteral("OrgName"));
    m_users = read(Users, QStringLiteral("UName"));
    redraw();
}

void TConversionChart::Show(Kind kind)
{
    m_kind = kind;
    (kind == Kind::Departments ? ByDepartment : ByUser)->setChecked(true);
    redraw();
}

const QStringList &TConversionChart::Names() const
{
    return (m_kind == Kind::Departments ? m_departments : m_users).names;
}

const std::vector<double> &TConversionChart::Rates() const
{
    return (m_kind == Kind::Departments ? m_departments : m_users).rates;
}

void TConversionChart::redraw()
{
    const Rows &rows = m_kind == Kind::Departments ? m_departments : m_users;
    const QString what = m_kind == Kind::Departments ? QStringLiteral("部门") : QStringLiteral("用户");
    m_chart->setTitle(QStringLiteral("客户转化率(%) — 按") + what +
                      (rows.names.isEmpty() ? QStringLiteral(": 无数据") : QString()));

    // A horizontal bar chart counts its categories from the bottom: the list goes in
    // reversed, so the first row of the grid is the top bar.
    QStringList categories;
    QList<qreal> values;
    double top = 0;
    for (int i = int(rows.names.size()) - 1; i >= 0; --i) {
        // Names repeat (two users of the same name in different departments); a category
        // axis needs them distinct.
        QString name = rows.names.at(i).isEmpty() ? QStringLiteral("(无)") : rows.names.at(i);
        // Each clash adds one trailing space: two rows named 张三 become the categories "张三" and "张三
        // ", so both bars stay.
        while (categories.contains(name))
            name += u' ';
        categories << name;
        values << rows.rates.at(std::size_t(i));
        top = std::max(top, rows.rates.at(std::size_t(i)));
    }
    // The set is emptied and refilled rather than replaced, so the series, axes and label settings
    // made in the constructor stay attached.
    m_set->remove(0, m_set->count());
    m_names->clear();
    m_names->append(categories);
    m_set->append(values);
    // Room behind the longest bar for its label; rates above 100 happen (more clients
    // converted than still in the pipeline).
    m_values->setRange(0, std::max(10.0, top * 1.15));
    m_values->applyNiceNumbers();
    m_names->setVisible(!categories.isEmpty());
}
