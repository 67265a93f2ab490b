#pragma once
// Data-bound editors of the dialogs. Each shows one field of the current
// record of its data source and writes what the user types back into it,
// putting the dataset into edit first (a refused edit puts the old value
// back). Moving the dataset, from a navigator or from a grid on the same
// dataset, refreshes every editor bound to it.
//
// ReadOnly keeps the value visible but unchangeable; setEnabled(false) greys
// the editor out as usual.

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <functional>

#include "DataSource.h"

class TField;

// The link between one editor and its field; not a QObject, owned by the
// editor, whose lifetime bounds its connections.
class TFieldDataLink {
public:
    TFieldDataLink(QWidget *owner, std::function<void()> load);
    void SetDataSource(TDataSource *src);
    TDataSource *DataSource() const { return m_src; }
    void SetDataField(const QString &name);
    const QString &DataField() const { return m_field; }
    TField *Field() const;
    // The field's text, empty without a field or a current record.
    QString Text() const;
    // Writes the text (empty clears the field); false when the dataset
    // refused to enter edit or the editor is read-only. Reloads on refusal.
    bool Write(const QString &text);
    bool ReadOnly = false;

private:
    void attach(TClientDataSet *ds);
    void reload();

    QWidget *m_owner; // not owned: the editor that owns this link
    std::function<void()> m_load;
    QPointer<TDataSource> m_src;
    QPointer<TClientDataSet> m_ds;
    QString m_field;
    bool m_writing = false;
};

// What every bound editor has: its link, and the data source and field set
// through it.
class TDBBound {
public:
    TFieldDataLink &Link() { return m_link; }
    void SetDataSource(TDataSource *s) { m_link.SetDataSource(s); }
    void SetDataField(const QString &f) { m_link.SetDataField(f); }

protected:
    // load shows the field's current text in the editor.
    TDBBound(QWidget *owner, std::function<void()> load) : m_link(owner, std::move(load)) {}
    TFieldDataLink m_link;
};

class TDBEdit : public QLineEdit, public TDBBound {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    void SetReadOnly(bool on);
};

// Free text with a pick list (Items offered, any text accepted).
class TDBComboBox : public QComboBox, public TDBBound {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget *parent = nullptr);
    void SetItems(const QStringList &items);
    void SetReadOnly(bool on);
};

// A drop-down that accepts only its items.
class TDBListBox : public QComboBox, public TDBBound {
    Q_OBJECT
public:
    explicit TDBListBox(QWidget *parent = nullptr);
    void SetItems(const QStringList &items);
    void SetReadOnly(bool on);

private:
    bool m_loading = false;
};

class TDBDateEdit : public QDateEdit, public TDBBound {
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    void SetReadOnly(bool on);

private:
    bool m_loading = false;
};

class TDBDateTimeEdit : public QDateTimeEdit, public TDBBound {
    Q_OBJECT
public:
    explicit TDBDateTimeEdit(QWidget *parent = nullptr);
    void SetReadOnly(bool on);

private:
    bool m_loading = false;
};

class TDBMemo : public QPlainTextEdit, public TDBBound {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    void SetReadOnly(bool on);

private:
    bool m_loading = false;
};

// Ticked exactly when the field's text is ValueChecked; writes ValueChecked
// or ValueUnchecked.
class TDBCheckBox : public QCheckBox, public TDBBound {
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString &caption = {}, QWidget *parent = nullptr);
    void SetReadOnly(bool on);
    QString ValueChecked = QStringLiteral("1");
    QString ValueUnchecked = QStringLiteral("0");

private:
    bool m_loading = false;
};

// A number, typed or as a small sum ("120*3+15"), computed when the user
// leaves the editor or presses Enter.
class TDBCalcEdit : public QLineEdit, public TDBBound {
    Q_OBJECT
public:
    explicit TDBCalcEdit(QWidget *parent = nullptr);
    void SetReadOnly(bool on);

private:
    void commit();
};
