#pragma once
// What the page benchmarks share: message boxes answered at once, the page picture's
// identity and a wait that lets the view work meanwhile.

#include "dialogs/dialogresponder.h"
#include "pagepicture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace bench {

// Answers every message box at once (a search without hits would show one).
struct QuietBoxes : DialogResponder
{
    QuietBoxes() { DialogResponder::install(this); }
    ~QuietBoxes() override { DialogResponder::install(nullptr); }
    QMessageBox::StandardButton answerBox(const MessageBoxRequest&) override { return QMessageBox::NoButton; }
    std::optional<DialogAnswer> answerDialog(const DialogRequest&) override { return std::nullopt; }
};

// The identity of the page picture on show (0 when there is none).
inline qint64 pictureKey(PageView* view)
{
    QGraphicsPixmapItem* picture = pagePicture(view);
    return picture ? picture->pixmap().cacheKey() : 0;
}

// Lets the view work (prepare the neighbouring pages) for `ms` milliseconds.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace bench
