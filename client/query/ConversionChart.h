#pragma once
// The conversion rate as a picture, beside the grids of "客户转化率": one horizontal bar per
// department or per user (the user picks which), longest bar the best rate, labelled with
// its value, in the order of the grid read from the top.

#include <QStringList>
#include <QWidget>

#include <vector>

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QChartView;
class QHorizontalBarSeries;
class QRadioButton;
class QValueAxis;
class TClientDataSet;

class TConversionChart : public QWidget {
public:
    explicit TConversionChart(QWidget *parent = nullptr);

    enum class Kind { Departments, Users };

    // Takes the names and rates of both result lists (OrgName / UName and zhl); a closed
    // list counts as empty. The chart shows the kind chosen.
    void Load(const TClientDataSet &Departments, const TClientDataSet &Users);
    void Show(Kind kind);
    Kind Shown() const { return m_kind; }

    // What the chart shows, top bar first.
    const QStringList &Names() const;
    const std::vector<double> &Rates() const;

    QRadioButton *ByDepartment;
    QRadioButton *ByUser;

private:
    struct Rows {
        QStringList names;
        std::vector<double> rates;
    };
    static Rows read(const TClientDataSet &ds, const QString &nameField);
    void redraw();

    Rows m_departments;
    Rows m_users;
    Kind m_kind = Kind::Departments;
    QChart *m_chart;
    QChartView *m_view;
    // One series, set and pair of axes, refilled on every redraw (owned by the chart).
    QHorizontalBarSeries *m_series;
    QBarSet *m_set;
    QBarCategoryAxis *m_names;
    QValueAxis *m_values;
};
