// The common helper routines. Each does exactly what the screens rely on; the
// comments note where the port to this platform had to choose.

#include "data/UnitTool.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdio>

#include "data/Abort.h"
#include "data/ClientDataSet.h"
#include "data/FormatSettings.h"
#include "data/UnitGlobal.h"

namespace {

// Answers every prompt without a window: messages go to stderr, confirm returns 2 (Cancel), input
// counts as cancelled, file dialogs return empty, and openUrl fails.
class QuietPrompts final : public TPrompts {
public:
    void showMessage(const QString &title, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    }
    int confirm(const QString &, const QString &) override { return 2; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
};

// Returns a reference to the one static pointer, so that PromptsScope can swap it; the
// function-local statics are created on first use.
TPrompts *&currentPrompts()
{
    static QuietPrompts quiet;
    static TPrompts *current = &quiet;
    return current;
}

const QString kMsgTitle = QStringLiteral("信息");

// Decimal only, as the integer conversion of the original platform reads
// it, but without its hexadecimal forms ("$1F", "0x1F"): those would let
// "0x12345678" pass as a phone number.
bool isInt64(const QString &text)
{
    qsizetype i = 0;
    // Leading spaces and one sign are skipped; "", "   " and "+" are refused before the digits are
    // checked.
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    if (i < text.size() && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    if (i == text.size())
        return false;
    // Trailing characters must all be digits as well, so " 12" passes but "12 " fails.
    for (qsizetype j = i; j < text.size(); ++j)
        if (text.at(j) < u'0' || text.at(j) > u'9')
            return false;
    bool ok = false;
    // This catches overflow: "99999999999999999999" passes the digit loop, but toLongLong reports
    // failure.
    text.trimmed().toLongLong(&ok, 10);
    return ok;
}

bool isFloat(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)"));
    if (!re.match(text).hasMatch())
        return false;
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

TPrompts &Prompts()
{
    return *currentPrompts();
}

// The previous pointer is captured before the swap, so nested scopes restore their predecessors in
// reverse order.
PromptsScope::PromptsScope(TPrompts &p) : m_previous(currentPrompts())
{
    currentPrompts() = &p;
}

PromptsScope::~PromptsScope()
{
    currentPrompts() = m_previous;
}

QString SqlStr(const QString &Text, bool Raw)
{
    QString s = Text;
    // Quotes are dropped, not doubled: "O'Brien" becomes 'OBrien'.
    s.remove(u'\'');
    s.replace(u'<', u'《');
    s.replace(u'>', u'》');
    return Raw ? s : u'\'' + s + u'\'';
}

void BeginWait()
{
    // When a cursor is already set, it is replaced rather than pushed, so repeated BeginWait calls
    // leave a single entry for EndWait to remove.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWait()
{
    // The cursor goes back to the default, however many waits were begun.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

QString DropRight(const QString &Text, int Count)
{
    // The result is clamped at zero length: ("abc", 5) gives "".
    return Text.left(std::max<qsizetype>(0, Text.size() - Count));
}

QString FixPath(const QString &Path, bool AddSlash)
{
    QString s = Path.trimmed();
    if (s.isEmpty())
        return s;
    if (AddSlash) {
        // Only one delimiter is removed: "a//" becomes "a/".
        if (!s.endsWith(PathDelim))
            s += PathDelim;
    } else if (s.endsWith(PathDelim)) {
        s.chop(1);
    }
    return s;
}

QString GetSpecialDir(int Folder)
{
    QStandardPaths::StandardLocation loc;
    switch (Folder) {
    case CSIDL_DESKTOP:
        loc = QStandardPaths::DesktopLocation;
        break;
    case CSIDL_PERSONAL:
        loc = QStandardPaths::DocumentsLocation;
        break;
    case CSIDL_APPDATA:
        loc = QStandardPaths::GenericConfigLocation;
        break;
    default:
        return {};
    }
    const QString path = QStandardPaths::writableLocation(loc);
    if (path.isEmpty())
        return {};
    // The folder is created when missing, before the path is returned with its trailing delimiter.
    QDir().mkpath(path);
    return FixPath(path, true);
}

bool IsValueOf(const QString &Text, int Kind)
{
    // Blank text fails for every kind before the kind is examined.
    if (Text.trimmed().isEmpty())
        return false;
    switch (Kind) {
    case 1:
        return isInt64(Text);
    case 2: {
        QDate d;
        return TryStrToDate(Text, d);
    }
    case 3:
        return isFloat(Text);
    case 4: {
        // A time alone converts too (to that time on day zero), as the original date and
        // time conversion reads it.
        QDateTime t;
        QTime time;
        return TryStrToDateTime(Text, t) || TryStrToTime(Text, time);
    }
    case 5: {
        QTime t;
        return TryStrToTime(Text, t);
    }
    default:
        return false;
    }
}

void ShowMsg(const QString &Text, bool Abort)
{
    Prompts().showMessage(kMsgTitle, Text);
    // EAbort is thrown only after the box has been shown.
    if (Abort)
        throw EAbort();
}

int ConfirmMsg(const QString &Text)
{
    return Prompts().confirm(kMsgTitle, Text);
}

QString InputBox(const QString &Caption, const QString &Prompt, const QString &Default)
{
    // A cancelled box returns Default, so callers cannot tell a cancel from the default being
    // accepted.
    return Prompts().inputText(Caption, Prompt, Default).value_or(Default);
}

bool IsMobile(const QString &Text)
{
    const QString s = Text.trimmed();
    if (s.isEmpty())
        return false;
    if (s.contains(u'.') || !IsValueOf(s, 1))
        return false;
    // A leading "1" needs exactly 11 digits; a leading "0" needs 9 to 12. A "+" prefix or any
    // other first digit is refused.
    if (s.front() == u'1')
        return s.size() == 11;
    if (s.front() == u'0')
        return s.size() >= 9 && s.size() <= 12;
    return false;
}

QString ContactSearchSql(const QString &Text)
{
    if (Text.isEmpty())
        return {};
    // Text is wrapped in "%" before SqlStr strips its quotes, so "li'" becomes '%li%'. The same
    // literal is used in every LIKE test.
    const QString l = SqlStr(u'%' + Text + u'%');
    return QStringLiteral(" AND ID IN (SELECT ID FROM vClientLink WHERE  ClientName LIKE ") + l +
           QStringLiteral(" OR Phone LIKE ") + l + QStringLiteral(" OR HomeTel LIKE ") + l +
           QStringLiteral(" OR ClientName LIKE ") + l + QStringLiteral(" OR QQ LIKE ") + l +
           QStringLiteral(" OR SNAME LIKE ") + l + QStringLiteral(" OR Nick LIKE ") + l +
           QStringLiteral(" OR TEL LIKE ") + l + QStringLiteral(" OR FLD11 LIKE ") + l +
           QStringLiteral(")");
}

bool DataSetHasValue(TClientDataSet &DataSet, const QString &FieldName, const QString &Value)
{
    // The cursor starts at the first row and stays on the match, so the caller's earlier position
    // is lost.
    DataSet.First();
    while (!DataSet.Eof()) {
        if (DataSet.FieldByName(FieldName)->AsString() == Value)
            return true;
        DataSet.Next();
    }
    return false;
}

bool IsDataSetEmpty(const TClientDataSet *DataSet)
{
    // On an open dataset, Bof and Eof being true together means it has no rows.
    return !DataSet || !DataSet->Active() || (DataSet->Bof() && DataSet->Eof());
}

int ReadRegInt(const QString &SubKey, const QString &Name)
{
    if (!Global || !Global->Reg)
        return -1;
    TRegistry &reg = *Global->Reg;
    // The key is opened with creation allowed, at RootKey + SubKey + "\".
    if (!reg.OpenKey(Global->RootKey + SubKey + QStringLiteral("\\"), true))
        return -1;
    // A missing value reads as empty text and ends as -1, the same result as a stored non-number.
    const QString text = reg.ValueExists(Name) ? reg.ReadString(Name) : QString();
    reg.CloseKey();
    bool ok = false;
    // For example, "  42 " gives 42 and "4a" gives -1.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

void WriteRegStr(const QString &Value, const QString &SubKey, const QString &Name)
{
    // Failures of the store are not reported: a lost pane size is harmless.
    if (!Global || !Global->Reg)
        return;
    TRegistry &reg = *Global->Reg;
    // The value is written only when the key could be opened.
    if (reg.OpenKey(Global->RootKey + SubKey + QStringLiteral("\\"), true)) {
        reg.WriteString(Name, Value);
        reg.CloseKey();
    }
}
