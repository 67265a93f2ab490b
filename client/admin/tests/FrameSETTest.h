#pragma once
// Fixture of the settings frame tests: a fresh qmserver, data prepared by the administrator,
// then a login as the administrator (which loads the reference lists) and the frame, driven
// by its control names with scripted prompts.

#include <QString>
#include <QStringList>

#include <memory>

#include "ShellTestSupport.h"
#include "testsupport/ScriptedPrompts.h"

#include <ostream>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{' << l.join(QStringLiteral(", ")).toStdString() << '}';
}

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TClientDataSet;
class TFrameSET;
class TGridView;

class FrameSETTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs in as the administrator and opens the frame as its tab does (Init).
    void open();
    // Makes the page with this object name current, as a click on its tab would.
    void page(const char *name);

    TClientDataSet *dataSet(const char *name) const;
    TGridView *grid(const char *name) const;
    QPushButton *button(const char *name) const;
    QCheckBox *box(const char *name) const;
    QLineEdit *edit(const char *name) const;
    QComboBox *list(const char *name) const;
    void click(const char *name) const;
    // Chooses the entry with this text as a user would (the list's activated signal).
    void choose(const char *name, const QString &text) const;
    // Posts the dataset as the grid's navigator would; aborts end silently.
    static void post(TClientDataSet *ds);

    // The rows of a query, each as its values joined with "|"; as the administrator.
    QStringList rows(const QString &sql);
    QString value(const QString &sql);
    void exec(const QString &sql);
    // Messages shown since the last call, then forgets them.
    QStringList takeMessages();

    ScriptedPrompts m_script;
    std::unique_ptr<TFrameSET> m_frame;

private:
    std::unique_ptr<PromptsScope> m_scriptScope;
};
