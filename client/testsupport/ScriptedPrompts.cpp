/*
 * Implements the test prompts. Each method appends a record of its kind, title and one text to
 * shown, then takes its answer from the front of its queue. Open and save dialogs draw from the
 * same fileAnswers queue, so their answers must be queued in the order in which the code asks.
 * messages filters the record down to the message boxes.
 */
#include "testsupport/ScriptedPrompts.h"

QStringList ScriptedPrompts::messages() const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == QLatin1String("message"))
            out << s.text;
    return out;
}

void ScriptedPrompts::showMessage(const QString &title, const QString &text)
{
    shown.push_back({QStringLiteral("message"), title, text});
}

int ScriptedPrompts::confirm(const QString &title, const QString &text)
{
    shown.push_back({QStringLiteral("confirm"), title, text});
    if (confirmAnswers.empty())
        return 2;
    const int a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
}

std::optional<QString> ScriptedPrompts::inputText(const QString &title, const QString &label,
                                                  const QString &)
{
    shown.push_back({QStringLiteral("input"), title, label});
    if (inputAnswers.empty())
        return std::nullopt;
    // A queued nullopt stands for one cancelled input and is used up like any answer; only an
    // empty queue leaves the queue as it is.
    const bool answered = inputAnswers.front().has_value();
    const QString text = answered ? *inputAnswers.front() : QString();
    inputAnswers.pop_front();
    if (!answered)
        return std::nullopt;
    return text;
}

QString ScriptedPrompts::openFile(const QString &title, const QString &filter, const QString &)
{
    shown.push_back({QStringLiteral("open"), title, filter});
    if (fileAnswers.empty())
        return {};
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

QString ScriptedPrompts::saveFile(const QString &title, const QString &, const QString &suggested)
{
    // For a save the suggested path is recorded, not the filter.
    shown.push_back({QStringLiteral("save"), title, suggested});
    if (fileAnswers.empty())
        return {};
    QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

bool ScriptedPrompts::openUrl(const QUrl &url)
{
    // The URL is kept in the text field, and every call answers openUrlResult.
    shown.push_back({QStringLiteral("url"), QString(), url.toString()});
    return openUrlResult;
}
