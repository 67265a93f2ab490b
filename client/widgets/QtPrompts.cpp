// Qt dialogs behind the prompt interface. Boxes are parented to the active
// window so they stay on top of the frame that asked.

#include "QtPrompts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// This can be null when no window of the application is active, and the dialogs then open without
// a parent.
QWidget *owner()
{
    return QApplication::activeWindow();
}

} // namespace

void QtPrompts::showMessage(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, owner());
    // The button captions are set by hand so that the boxes show the Chinese labels.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

int QtPrompts::confirm(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    owner());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Ok);
    // OK maps to 1. Anything else, such as Cancel, Escape or closing the box, maps to 2.
    return box.exec() == QMessageBox::Ok ? 1 : 2;
}

QInputDialog *MakeInputDialog(QWidget *parent, const QString &title, const QString &label,
                              const QString &value)
{
    // The caller takes the dialog. inputText frees it through unique_ptr once it has been shown.
    auto *dlg = new QInputDialog(parent);
    dlg->setWindowTitle(title);
    dlg->setLabelText(label);
    dlg->setInputMode(QInputDialog::TextInput);
    dlg->setTextValue(value);
    dlg->setOkButtonText(QStringLiteral("确定"));
    dlg->setCancelButtonText(QStringLiteral("取消"));
    return dlg;
}

std::optional<QString> QtPrompts::inputText(const QString &title, const QString &label,
                                            const QString &value)
{
    std::unique_ptr<QInputDialog> dlg(MakeInputDialog(owner(), title, label, value));
    // A cancelled dialog gives nullopt, so an accepted empty text stays distinct from a cancel.
    if (dlg->exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg->textValue();
}

QString QtPrompts::openFile(const QString &title, const QString &filter, const QString &folder)
{
    // A cancel returns an empty string. Qt takes the folder before the filter, which is the
    // reverse of this method's parameter order.
    return QFileDialog::getOpenFileName(owner(), title, folder, filter);
}

QString QtPrompts::saveFile(const QString &title, const QString &filter, const QString &suggested)
{
    // The suggested name goes in as Qt's directory argument, which may hold a file name. A cancel
    // returns an empty string.
    return QFileDialog::getSaveFileName(owner(), title, suggested, filter);
}

bool QtPrompts::openUrl(const QUrl &url)
{
    // This returns false when the URL could not be opened.
    return QDesktopServices::openUrl(url);
}
