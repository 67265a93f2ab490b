#pragma once
// One column of a grid view: the field it shows, how it looks, the editor in
// its cells and its summaries. Owned by its view; setters tell the view so
// the header, footer and editors follow at once.

#include <QString>
#include <QStringList>

class TGridView;

enum class TEditorKind {
    Text,
    Date,       // date without time
    DateTime,
    CheckBox,   // stores ValueChecked / ValueUnchecked ("1" / "0")
    FixedList,  // drop-down that accepts only its Items
    PickList,   // drop-down whose Items are offered, free text allowed
    Memo,       // multi-line text in a pop-up
    RadioGroup, // Items are captions, ItemValues the stored values
    Calc,       // number, typed or as a small sum such as "12*3+4"
};

enum class TSummaryKind { None, Count, Sum, Average, Min, Max };

struct TSummaryItem {
    TSummaryKind Kind = TSummaryKind::None;
    QString Format; // picture format, see FormatFloat; "#" replaced by the value
};

class TGridColumn {
public:
    TGridColumn(TGridView *view, QString fieldName) : m_view(view), m_fieldName(std::move(fieldName)) {}

    const QString &Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    const QString &FieldName() const { return m_fieldName; }
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    int Width() const { return m_width; }
    void SetWidth(int w);
    bool Visible() const { return m_visible; }
    void SetVisible(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }

    TEditorKind Editor() const { return m_editor; }
    void SetEditor(TEditorKind kind) { m_editor = kind; }
    // Pick list, fixed list or radio captions.
    QStringList Items;
    // Radio group: the value stored for each caption of Items.
    QStringList ItemValues;
    QString ValueChecked = QStringLiteral("1");
    QString ValueUnchecked = QStringLiteral("0");
    int PopupWidth = 300; // memo pop-up

    const TSummaryItem &FooterSummary() const { return m_footer; }
    void SetFooterSummary(TSummaryKind kind, const QString &format);
    const TSummaryItem &GroupSummary() const { return m_group; }
    void SetGroupSummary(TSummaryKind kind, const QString &format);

    TGridView *View() const { return m_view; }

    // The text a radio group shows for a stored value (the value itself when
    // it is none of ItemValues).
    QString RadioCaption(const QString &value) const
    {
        const qsizetype i = ItemValues.indexOf(value);
        return i >= 0 && i < Items.size() ? Items.at(i) : value;
    }

private:
    TGridView *m_view; // not owned: the owner
    QString m_name;
    QString m_fieldName;
    QString m_caption;
    int m_width = 80;
    bool m_visible = true;
    bool m_readOnly = false;
    TEditorKind m_editor = TEditorKind::Text;
    TSummaryItem m_footer;
    TSummaryItem m_group;
};
