#pragma once
// The record navigator: first, prior, next, last, insert, delete, edit, post
// and cancel, each with a hint. Buttons follow the dataset's state (post and
// cancel only while editing, first and prior not on the first row...);
// hidden buttons stay hidden whatever the state. Delete asks its own
// confirmation through the prompts.

#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;
class TClientDataSet;
class TDataSource;

enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel };

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget *parent = nullptr);

    void SetDataSet(TClientDataSet *ds); // not owned
    void SetDataSource(TDataSource *src); // follows the source's dataset
    TClientDataSet *DataSet() const { return m_ds; }

    void SetButtonVisible(TNavigateBtn b, bool visible);
    bool ButtonVisible(TNavigateBtn b) const { return m_visible[b]; }
    QToolButton *Button(TNavigateBtn b) const { return m_buttons[b]; }
    // Runs what the button does, as a click would (through the slot guard).
    void BtnClick(TNavigateBtn b);

    static QString ConfirmDeleteText() { return QStringLiteral("确定删除当前记录吗?"); }

private:
    void updateButtons();
    void attach(TClientDataSet *ds);

    QPointer<TClientDataSet> m_ds;
    std::array<QToolButton *, 9> m_buttons{};
    std::array<bool, 9> m_visible{};
};
