#pragma once
// Fixture of the admin frame tests: a fresh qmserver, data prepared by the administrator, a
// login (which loads the reference lists) and one frame, driven by its control names with
// scripted prompts.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <ostream>

#include "ShellTestSupport.h"
#include "testsupport/ScriptedPrompts.h"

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
class TGridView;

class FrameTest : public ShellTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The frame the helpers below look into.
    void setRoot(QWidget *frame) { m_root = frame; }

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

    // The rows of a query, each as its values joined with "|"; as the logged-in user.
    QStringList rows(const QString &sql);
    QString value(const QString &sql);
    // As the administrator.
    void exec(const QString &sql);
    // Messages shown since the last call, then forgets them.
    QStringList takeMessages();

    ScriptedPrompts m_script;

private:
    QWidget *m_root = nullptr; // not owned
    std::unique_ptr<PromptsScope> m_scriptScope;
};
