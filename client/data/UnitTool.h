#pragma once
// The common helper routines every screen uses: SQL literals, message boxes,
// the wait cursor, validation of numbers, dates and phone numbers, the client
// search fragment and per-user values. They keep no state of their own; the
// prompts go through one replaceable interface so tests can answer them.

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

class TClientDataSet;

// ---- prompts -------------------------------------------------------------

// Every message box, input box, file dialog and shell open of the program.
// The Qt implementation lives with the widgets; tests install a scripted one.
class TPrompts {
public:
    virtual ~TPrompts() = default;
    virtual void showMessage(const QString &title, const QString &text) = 0;
    // 1 for OK, 2 for Cancel (the values the screens compare against).
    virtual int confirm(const QString &title, const QString &text) = 0;
    // The text entered, or nothing when the user cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &label,
                                             const QString &value) = 0;
    // The chosen path, or an empty text when cancelled.
    virtual QString openFile(const QString &title, const QString &filter,
                             const QString &folder) = 0;
    virtual QString saveFile(const QString &title, const QString &filter,
                             const QString &suggested) = 0;
    // Opens a folder or document with the desktop; false when that failed.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The prompts in use. Before any is installed, a quiet stand-in answers
// Cancel to everything and writes messages to the error output.
TPrompts &Prompts();

// Installs a prompt implementation for its lifetime and puts the previous one
// back afterwards (the application installs the Qt one in main, a test its
// scripted one). Not owned.
class PromptsScope {
public:
    explicit PromptsScope(TPrompts &p);
    ~PromptsScope();
    PromptsScope(const PromptsScope &) = delete;
    PromptsScope &operator=(const PromptsScope &) = delete;

private:
    TPrompts *m_previous;
};

// ---- the routines ----------------------------------------------------------

// User text as a SQL literal: single quotes removed, "<" and ">" turned into
// "《" and "》", enclosed in single quotes unless Raw.
QString SqlStr(const QString &Text, bool Raw = false);

void BeginWait();
void EndWait();

// The first (length - Count) characters.
QString DropRight(const QString &Text, int Count);

// The platform's folder delimiter ("/" here, as the path functions of the
// original platform use their own).
inline constexpr QChar PathDelim = u'/';

// Trimmed Path; when not empty, AddSlash appends a delimiter if the last
// character is not one, otherwise one trailing delimiter is removed.
QString FixPath(const QString &Path, bool AddSlash);

// Special folder numbers of the original shell that the program asks for.
inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005; // the user's documents
inline constexpr int CSIDL_APPDATA = 0x001A;

// The folder's path with a trailing delimiter, created when missing; an
// unknown number gives an empty text.
QString GetSpecialDir(int Folder);

// Kind 1 a 64-bit integer, 2 a date, 3 a floating-point number, 4 a date and
// time, 5 a time; false for blank text and any other kind.
bool IsValueOf(const QString &Text, int Kind);

// The per-user store below Global.RootKey: an integer value (-1 when missing
// or not a number) and a text value.
int ReadRegInt(const QString &SubKey, const QString &Name);
void WriteRegStr(const QString &Value, const QString &SubKey, const QString &Name);

inline QVariant IfThenVar(bool Flag, const QVariant &A, const QVariant &B)
{
    return Flag ? A : B;
}

// Box titled "信息" with one OK button; with Abort it then throws EAbort,
// which ends the running handler (and cancels a post or delete) silently.
void ShowMsg(const QString &Text, bool Abort = false);
// Box titled "信息" with OK and Cancel: 1 OK, 2 Cancel.
int ConfirmMsg(const QString &Text);
// An input box: the text entered, or Default when the user cancels.
QString InputBox(const QString &Caption, const QString &Prompt, const QString &Default);

// From the first row forward to the row whose FieldName text equals Value
// (true, cursor stays there) or past the last one (false).
bool DataSetHasValue(TClientDataSet &DataSet, const QString &FieldName, const QString &Value);

// A phone number an SMS can go to.
bool IsMobile(const QString &Text);

// The condition that narrows a client query to clients with a contact or
// name matching Text; empty for an empty Text.
QString ContactSearchSql(const QString &Text);

// Closed, or open and both at its beginning and its end.
bool IsDataSetEmpty(const TClientDataSet *DataSet);
