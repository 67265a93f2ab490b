// Palette and style sheet of the application. Colours are few and muted so
// that the grids' data, not the chrome, draws the eye.

#include "Style.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>
#include <QStyleFactory>

namespace {

// The object-name selectors match the names widgets give themselves, as TGroupByBox's constructor
// does. On focus, the border grows by 1px while the padding shrinks by 1px, so the content does
// not shift.
const char *kStyleSheet = R"(
QLineEdit, QComboBox, QDateEdit, QDateTimeEdit, QPlainTextEdit, QTextEdit, QSpinBox {
    border: 1px solid #b8c2cc; border-radius: 3px; padding: 2px 4px; background: #ffffff;
}
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QDateTimeEdit:focus,
QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus {
    border: 2px solid #3d7cc9; padding: 1px 3px;
}
QLineEdit:disabled, QComboBox:disabled, QDateEdit:disabled, QDateTimeEdit:disabled,
QPlainTextEdit:disabled, QTextEdit:disabled {
    background: #eef0f2; color: #9aa3ab; border-color: #d3d8dd;
}
QLineEdit[readOnly="true"], QPlainTextEdit[readOnly="true"] { background: #f5f6f7; }
QComboBox QAbstractItemView { selection-background-color: #cfe0f3; selection-color: #1d2a36; }
QPushButton {
    border: 1px solid #aab4be; border-radius: 3px; padding: 4px 12px; background: #f4f6f8;
}
QPushButton:hover { background: #e8eef5; }
QPushButton:pressed { background: #d9e3ee; }
QPushButton:focus { border: 2px solid #3d7cc9; padding: 3px 11px; }
QPushButton:disabled { color: #a2aab2; background: #eef0f2; border-color: #d3d8dd; }
QToolButton:disabled { color: #b5bcc3; }
QTableView {
    gridline-color: #e1e5e9; selection-background-color: #cfe0f3; selection-color: #1d2a36;
    alternate-background-color: #f7f9fb;
}
QTableView:focus { border: 1px solid #3d7cc9; }
QHeaderView::section {
    background: #eef1f4; border: none; border-right: 1px solid #d5dbe1;
    border-bottom: 1px solid #c9d1d9; padding: 3px 6px;
}
QWidget#GroupByBox { background: #e9edf1; border-bottom: 1px solid #d5dbe1; }
QWidget#FilterBar { background: #fff8e1; border-top: 1px solid #ecd9a0; }
QWidget#Footer { background: #eef1f4; }
QTabBar::tab { padding: 5px 14px; }
QTabBar::tab:selected { font-weight: bold; }
)";

} // namespace

void ApplyStyle(QApplication &app)
{
    // Fusion paints from the application palette, so the colours below take effect on every
    // platform.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The palette starts from the defaults, and any role not set here keeps its default colour.
    QPalette p;
    // setColor without a group sets the Active, Inactive and Disabled colours alike. The Disabled
    // ones are then overridden further down.
    p.setColor(QPalette::Window, QColor(0xf0, 0xf2, 0xf4));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x2a, 0x36));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf9, 0xfb));
    p.setColor(QPalette::Text, QColor(0x1d, 0x2a, 0x36));
    p.setColor(QPalette::Button, QColor(0xf4, 0xf6, 0xf8));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x2a, 0x36));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x7c, 0xc9));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Mid, QColor(0xb8, 0xc2, 0xcc));
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xfb, 0xe6));
    p.setColor(QPalette::ToolTipText, QColor(0x1d, 0x2a, 0x36));
    // Disabled text uses the same grey as the style sheet's disabled edits, so widgets styled by
    // either source match.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0x9a, 0xa3, 0xab));
    // This matches the style sheet's background for disabled edits.
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0xee, 0xf0, 0xf2));
    app.setPalette(p);

    // The style hint lets Qt fall back to a sans-serif font when this family is not installed.
    QFont f(QStringLiteral("Noto Sans CJK SC"), 10);
    f.setStyleHint(QFont::SansSerif);
    app.setFont(f);
    // The style sheet is applied last and overrides the palette for the widgets it styles. Its
    // text is plain ASCII, which is why fromLatin1 is enough.
    app.setStyleSheet(QString::fromLatin1(kStyleSheet));
}
