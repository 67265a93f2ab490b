#pragma once
// Prompts for tests: answers come from queues filled beforehand, and every
// prompt shown is recorded in order. An empty queue answers as a user who
// cancels (confirm 2, no input, no file).

#include <QStringList>

#include <deque>

#include "data/UnitTool.h"

class ScriptedPrompts final : public TPrompts {
public:
    struct Shown {
        QString kind; // "message", "confirm", "input", "open", "save", "url"
        QString title;
        QString text; // message text, label, filter, suggested path or URL
    };

    std::deque<int> confirmAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<QString> fileAnswers; // open and save dialogs share one queue
    bool openUrlResult = true;

    std::vector<Shown> shown;

    // Texts of the message boxes shown (not the confirmations), in order.
    QStringList messages() const;
    void clear() { shown.clear(); }

    void showMessage(const QString &title, const QString &text) override;
    int confirm(const QString &title, const QString &text) override;
    std::optional<QString> inputText(const QString &title, const QString &label,
                                     const QString &value) override;
    QString openFile(const QString &title, const QString &filter, const QString &folder) override;
    QString saveFile(const QString &title, const QString &filter,
                     const QString &suggested) override;
    bool openUrl(const QUrl &url) override;
};
