#pragma once
// What the user-management frame and the two log viewers share: a row of controls over one
// grid view View1 on the client dataset CDS, the layout of View1 kept in the file
// Global->AppPath + Title + ".INI", and the export of the grid under the name Title.
// "保存布局" (Button1), "恢复布局" (Button2) and "导出" (BtnExport) are made and wired here;
// each frame places them among its own controls.

#include <QFrame>
#include <QString>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TGridView;

class TGridFrame : public QFrame {
    Q_OBJECT

protected:
    // name: the frame's object name; title: "用户管理", "日志", "短信记录".
    TGridFrame(QWidget *parent, const char *name, QString title);
    ~TGridFrame() override;

    // Controls of the top row, left to right in the order they are added.
    QPushButton *addButton(const char *name, const QString &caption);
    QLabel *addLabel(const QString &text);
    // A drop-down list as wide as its longest entry; a text box with a hint.
    QComboBox *addList(const char *name);
    QLineEdit *addEdit(const char *name, const QString &hint);
    void addTool(QWidget *w);
    // Keeps the controls added so far at the left.
    void addStretch();
    // Button1 and Button2, then BtnExport, at the current end of the row.
    void addLayoutButtons();
    void addExportButton();

    // The layout file of View1.
    QString LayoutFile() const;
    // Restores View1 from its layout file without a word (a missing file changes nothing).
    void RestoreLayout();

    void Button1Click();
    void Button2Click();
    void BtnExportClick();

    TClientDataSet *CDS = nullptr;
    TGridView *View1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *BtnExport = nullptr;

private:
    QString m_title;
    QWidget *m_panel = nullptr;
    QHBoxLayout *m_tools = nullptr;
};
