#pragma once
// The prompts as the user meets them: Qt message boxes, input dialogs, file
// dialogs and the desktop's opener. Installed once by the application.

#include "data/UnitTool.h"

class QInputDialog;
class QWidget;

// The input box of inputText, not yet shown: one line of text, buttons "确定" and "取消".
QInputDialog *MakeInputDialog(QWidget *parent, const QString &title, const QString &label,
                              const QString &value);

class QtPrompts final : public TPrompts {
public:
    void showMessage(const QString &title, const QString &text) override;
    int confirm(const QString &title, const QString &text) override;
    std::optional<QString> inputText(const QString &title, const QString &label,
                                     const QString &value) override;
    QString openFile(const QString &title, const QString &filter, const QString &folder) override;
    QString saveFile(const QString &title, const QString &filter,
                     const QString &suggested) override;
    bool openUrl(const QUrl &url) override;
};
