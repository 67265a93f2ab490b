#pragma once
// TFormClientDetail "客户详细": one client, chosen by its ID, in its own instance of the
// client data frame, with every tab, dialog and rule the frame has.

#include <QDialog>

class TFrameClient;

class TFormClientDetail : public QDialog {
    Q_OBJECT
public:
    explicit TFormClientDetail(QWidget *owner = nullptr);

    // Hands the ID to the frame's InitDetail.
    void InitDetail(const QString &ID);
    // The caller's order: create (owned by the caller), InitDetail, show modally; the
    // window frees itself when closed.
    static void Execute(QWidget *owner, const QString &ID);

    TFrameClient *Frame() const { return m_frame; }

private:
    TFrameClient *m_frame;
};
