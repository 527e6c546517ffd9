#pragma once

#include "dialogs/mapnodesdialog.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

// Dims the whole area of its parent and shows one small white panel in the middle:
// a download's progress with a stop button, the "CATTURA EFFETTUATA" confirmation
// of a clip, the picture telling that annotations were switched on or off, or the
// dialog that turns selected text into concept-map nodes.
//
// It is built hidden; each setup shows it. It never hides itself: its owner deletes
// it, as a rule on finished() or stopButton_clicked().
class ModalManager : public QWidget
{
    Q_OBJECT

public:
    explicit ModalManager(QWidget* parent);

    void setupDownloadUI(const QString& name);
    void setDownloadName(const QString& name);
    void hideStopButton();
    // Fade in, hold, fade out; then finished().
    void performClipAnimation();
    // A confirmation that only tells of what was done: the user's clicks go through it
    // to what it covers, and the user's first press, key or wheel turn ends it at once
    // (finished()), so that it never stays over what the user turned to.
    void endOnInput();
    void startAnnotatedAnimation(bool active);
    void setupBesWidgetUI(const QString& text);

    // How the text-to-map dialog is built: a new dialog with the given parent (the
    // overlay). Installed once by the page view; without it setupBesWidgetUI() only
    // logs and finishes.
    using MapNodesDialogCreator = std::function<MapNodesDialog*(QWidget* parent)>;
    static void setMapNodesDialogCreator(MapNodesDialogCreator creator);

Q_SIGNALS:
    void finished();
    void stopButton_clicked();
    void createNodesRequested(QStringList lines);

public Q_SLOTS:
    // The percentage, 0 to 100, of the download panel.
    void downloadProgress(int percent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void centerPanel();
    void placeStopButton();
    // The picture and clip panels are as large as their label.
    void fitPanelToLabel();
    // Fades the frame in over `fadeIn` ms, holds `hold` ms, fades out over
    // `fadeOut` ms, then emits finished().
    void fade(int fadeIn, int hold, int fadeOut);

    QFrame* m_frame = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QPushButton* m_stopButton = nullptr;
    QPointer<MapNodesDialog> m_mapNodesDialog;
    bool m_endsOnInput = false;
};
