#pragma once

#include "dialogs/mapnodesdialog.h"

#include <QList>
#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// The text-to-map dialog for users with special educational needs: the selected text
// in a box, in which the user marks one or more parts; each marked part becomes one
// node of the concept map, and all of them go out together. It sits on a dark overlay
// that its owner lays over its area (the dialog's parent).
class besMapWidget : public MapNodesDialog
{
    Q_OBJECT
public:
    // The parent is the overlay the dialog sits on: centring and closing use it.
    explicit besMapWidget(QWidget* parent);
    ~besMapWidget() override;

    void setText(QString text) override;
    // Centres the dialog on its parent.
    void centerOnModal();
    // The texts of the marks, in the order of marking.
    QList<QString> markedTexts() const;

public Q_SLOTS:
    void on_cancelButton_clicked();
    void on_sendButton_clicked();
    void on_createButton_clicked();
    void on_closeButton_clicked();
    void on_textEdit_selectionChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QFrame* frame_2 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QLabel* label = nullptr;
    QPushButton* closeButton = nullptr;
    QPlainTextEdit* textEdit = nullptr;
    QFrame* buttonFrame = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* createButton = nullptr;
    QPushButton* sendButton = nullptr;
};

namespace pgr::pageview {

// Lays a dark veil over the whole of `window` with the text-to-map dialog on it,
// showing `text`, and returns the veil. The marked parts go to `chosen`, then the
// dialog closes; closing the dialog releases it together with the veil.
QWidget* showMapNodesOverVeil(QWidget* window, const QString& text, const std::function<void(QList<QString>)>& chosen);

// Makes this dialog the one the main window's modal overlay (ModalManager) shows
// for a special-needs user's text; installed by the program's start.
void installMapNodesDialog();

} // namespace pgr::pageview
