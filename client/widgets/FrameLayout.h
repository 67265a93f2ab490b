#pragma once
// The saved layout of a frame: each grid view in its own file in the program folder
// (Global->AppPath + name + ".INI") and pane sizes as text values in the per-user store
// under one subkey. A frame lists its views and panes once and then stores or restores
// them with one call ("保存布局" / "恢复布局").

#include <QString>

#include <functional>
#include <vector>

class TGridView;

class TFrameLayout {
public:
    explicit TFrameLayout(QString regSubKey) : m_subKey(std::move(regSubKey)) {}

    // fileName without the extension, e.g. "客户资料".
    void AddView(TGridView *view, const QString &fileName);
    // A pane size stored as valueName (e.g. "PanelB.Height"); the frame says how to read
    // and apply it.
    void AddSize(const QString &valueName, std::function<int()> get, std::function<void(int)> set);

    // Every view to its file, every size to the store.
    void Store() const;
    // Every view from its file (a missing file leaves the view as it is) and every size that
    // is stored (a missing one, read as -1, leaves the pane as it is).
    void Restore() const;

    static QString FilePath(const QString &fileName);

private:
    struct View {
        TGridView *view;
        QString file;
    };
    struct Size {
        QString name;
        std::function<int()> get;
        std::function<void(int)> set;
    };
    QString m_subKey;
    std::vector<View> m_views;
    std::vector<Size> m_sizes;
};
