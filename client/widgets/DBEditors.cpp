// Data-bound editors. Text editors write on every edit, so a post from the
// navigator always sees what is on the screen; the link ignores the echo of
// its own write so the caret does not jump.

#include "DBEditors.h"

#include "CalcEval.h"
#include "GridDelegate.h"
#include "Slot.h"
#include "data/ClientDataSet.h"
#include "data/FormatSettings.h"

// ---- link -------------------------------------------------------------------------

TFieldDataLink::TFieldDataLink(QWidget *owner, std::function<void()> load)
    : m_owner(owner), m_load(std::move(load))
{
}

// Connections use m_owner as their context, so this disconnect removes every connection from the
// old source to the owner widget.
void TFieldDataLink::SetDataSource(TDataSource *src)
{
    if (m_src)
        QObject::disconnect(m_src, nullptr, m_owner, nullptr);
    m_src = src;
    if (src)
        QObject::connect(src, &TDataSource::dataSetChanged, m_owner,
                         [this](TClientDataSet *ds) { attach(ds); });
    // attach runs even for null, so removing the source also drops the dataset connections and
    // reloads the editor to empty text.
    attach(src ? src->DataSet() : nullptr);
}

void TFieldDataLink::SetDataField(const QString &name)
{
    m_field = name;
    reload();
}

void TFieldDataLink::attach(TClientDataSet *ds)
{
    if (m_ds)
        QObject::disconnect(m_ds, nullptr, m_owner, nullptr);
    m_ds = ds;
    if (ds) {
        // Each of these signals reloads the editor, so reopening the dataset, moving it or
        // changing its state refreshes what the editor shows.
        QObject::connect(ds, &TClientDataSet::reset, m_owner, [this] { reload(); });
        QObject::connect(ds, &TClientDataSet::currentChanged, m_owner, [this] { reload(); });
        QObject::connect(ds, &TClientDataSet::stateChanged, m_owner, [this] { reload(); });
        QObject::connect(ds, &TClientDataSet::dataChanged, m_owner, [this](int first, int last) {
            // Only changes that cover the current row matter. A change to rows 3..5 reloads the
            // editor while the current row is 4, but not while it is 7.
            if (m_ds && m_ds->currentRow() >= first && m_ds->currentRow() <= last)
                reload();
        });
    }
    reload();
}

TField *TFieldDataLink::Field() const
{
    // There is no field unless the dataset is open and a field name is set.
    return m_ds && m_ds->Active() && !m_field.isEmpty() ? m_ds->FindField(m_field) : nullptr;
}

QString TFieldDataLink::Text() const
{
    TField *f = Field();
    // An open but empty dataset shows empty text instead of reading a field that has no record.
    return f && m_ds->RecordCount() > 0 ? f->AsString() : QString();
}

void TFieldDataLink::reload()
{
    // m_writing suppresses the echo of this link's own write. Without it, that echo would reset
    // the editor's text and caret while the user types.
    if (!m_writing && m_load)
        m_load();
}

bool TFieldDataLink::Write(const QString &text)
{
    TField *f = Field();
    if (!f || ReadOnly)
        return false;
    // Unchanged text in browse state counts as success without entering edit, so a reload alone
    // never puts the record into edit.
    if (f->AsString() == text && m_ds->State() == dsBrowse)
        return true;
    // The flag is held around the whole write, so signals raised by Edit and SetAsString do not
    // reload the editor partway through.
    m_writing = true;
    const bool ok = RunGuarded([&] {
        if (m_ds->State() == dsBrowse)
            m_ds->Edit();
        // If Edit did not put the dataset into edit or insert, nothing is written.
        if (m_ds->State() != dsEdit && m_ds->State() != dsInsert)
            return;
        if (text.isEmpty())
            f->Clear();
        else
            f->SetAsString(text);
    });
    m_writing = false;
    // On failure the editor is reloaded, so it shows the field's stored value again.
    if (!ok)
        reload();
    return ok;
}

// ---- editors ---------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget *parent)
    : QLineEdit(parent), TDBBound(this, [this] {
          // The text is set only when it differs, which keeps the caret where the user left it.
          if (text() != m_link.Text())
              setText(m_link.Text());
      })
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) { m_link.Write(t); });
}

void TDBEdit::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    setReadOnly(on);
}

TDBComboBox::TDBComboBox(QWidget *parent)
    : QComboBox(parent), TDBBound(this, [this] {
          if (currentText() != m_link.Text())
              setEditText(m_link.Text());
      })
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // editTextChanged also fires for changes made in code, including setEditText in load.
    // Comparing with the field's text skips those echoes.
    connect(this, &QComboBox::editTextChanged, this, [this](const QString &t) {
        if (t != m_link.Text())
            m_link.Write(t);
    });
}

void TDBComboBox::SetItems(const QStringList &items)
{
    // Clearing and refilling the items can change the edit text, so the field's text is kept and
    // then put back.
    const QString keep = m_link.Text();
    clear();
    addItems(items);
    setEditText(keep);
}

void TDBComboBox::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    lineEdit()->setReadOnly(on);
}

TDBListBox::TDBListBox(QWidget *parent)
    : QComboBox(parent), TDBBound(this, [this] {
          // m_loading stops this index change from being written back as if the user chose it. A
          // text that is not among the items gives index -1, which means no selection.
          m_loading = true;
          setCurrentIndex(findText(m_link.Text()));
          m_loading = false;
      })
{
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index -1, meaning no item is selected, is never written.
        if (!m_loading && i >= 0)
            m_link.Write(itemText(i)); // a refusal reloads the old value
    });
}

void TDBListBox::SetItems(const QStringList &items)
{
    m_loading = true;
    clear();
    addItems(items);
    setCurrentIndex(findText(m_link.Text()));
    m_loading = false;
}

void TDBListBox::SetReadOnly(bool on)
{
    // A combo box has no read-only mode of its own: disabled is the closest.
    m_link.ReadOnly = on;
    setEnabled(!on);
}

namespace {

void setupNullableDate(QDateTimeEdit *e, const char *format)
{
    e->setDisplayFormat(QString::fromLatin1(format));
    e->setCalendarPopup(true);
    // The minimum date stands for "no date". With the special-value text it shows as blank, so an
    // empty field maps to NullDateMarker and back.
    e->setMinimumDate(NullDateMarker());
    e->setSpecialValueText(QStringLiteral(" "));
}

} // namespace

TDBDateEdit::TDBDateEdit(QWidget *parent)
    : QDateEdit(parent), TDBBound(this, [this] {
          m_loading = true;
          QDate d;
          // Only the first ten characters are parsed, so a stored date-time text still fills the
          // date. An empty or unparsable text shows the blank marker.
          setDate(TryStrToDate(m_link.Text().left(10), d) ? d : NullDateMarker());
          m_loading = false;
      })
{
    setupNullableDate(this, FormatSettings::ShortDateFormat);
    connect(this, &QDateEdit::dateChanged, this, [this](QDate d) {
        // Choosing the marker date writes empty text, which clears the field.
        if (!m_loading)
            m_link.Write(d == NullDateMarker() ? QString() : DateToStr(d));
    });
}

void TDBDateEdit::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    setReadOnly(on);
}

TDBDateTimeEdit::TDBDateTimeEdit(QWidget *parent)
    : QDateTimeEdit(parent), TDBBound(this, [this] {
          m_loading = true;
          QDateTime t;
          if (TryStrToDateTime(m_link.Text(), t))
              setDateTime(t);
          else
              setDateTime(QDateTime(NullDateMarker(), QTime(0, 0)));
          m_loading = false;
      })
{
    setupNullableDate(this, "yyyy-MM-dd hh:mm:ss");
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &t) {
        if (!m_loading)
            m_link.Write(t.date() == NullDateMarker() ? QString() : DateTimeToStr(t));
    });
}

void TDBDateTimeEdit::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    setReadOnly(on);
}

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent), TDBBound(this, [this] {
          // setPlainText resets the cursor and emits textChanged. Comparing first avoids both when
          // the text already matches.
          if (toPlainText() != m_link.Text()) {
              m_loading = true;
              setPlainText(m_link.Text());
              m_loading = false;
          }
      })
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading)
            m_link.Write(toPlainText());
    });
}

void TDBMemo::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    setReadOnly(on);
}

TDBCheckBox::TDBCheckBox(const QString &caption, QWidget *parent)
    : QCheckBox(caption, parent), TDBBound(this, [this] {
          m_loading = true;
          // Any text other than ValueChecked, including empty, shows as unticked.
          setChecked(m_link.Text() == ValueChecked);
          m_loading = false;
      })
{
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_loading)
            m_link.Write(on ? ValueChecked : ValueUnchecked);
    });
}

void TDBCheckBox::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    // Clicks must not change a read-only tick; the look stays normal.
    setAttribute(Qt::WA_TransparentForMouseEvents, on);
    // Without focus, the keyboard cannot toggle it either.
    setFocusPolicy(on ? Qt::NoFocus : Qt::StrongFocus);
}

TDBCalcEdit::TDBCalcEdit(QWidget *parent)
    : QLineEdit(parent), TDBBound(this, [this] {
          // While the editor has focus, its text is replaced only when it differs from the field.
          // Without focus, it always takes the field's text.
          if (!hasFocus() || text() != m_link.Text())
              setText(m_link.Text());
      })
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &TDBCalcEdit::commit);
}

void TDBCalcEdit::commit()
{
    // Unchanged text and read-only editors write nothing.
    if (m_link.ReadOnly || text() == m_link.Text())
        return;
    const QString t = text().trimmed();
    // Blank input clears the field.
    if (t.isEmpty()) {
        m_link.Write(QString());
        return;
    }
    const auto v = CalcEval::evaluate(t);
    if (!v) {
        setText(m_link.Text()); // not a number: keep the field's value
        return;
    }
    // The sum "120*3+15" evaluates to 375. The formatted number replaces the sum in the editor
    // before that text is written.
    setText(FloatToStr(*v));
    m_link.Write(text());
}

void TDBCalcEdit::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    setReadOnly(on);
}
