#pragma once

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QPointer>

#include <functional>

namespace pgr::test {

// Runs `act` once on the first file dialog shown, from inside the dialog's own
// event loop, as a user's or the program's action while it is open would come. The
// dialog handed over is null when it has gone meanwhile.
class OnFileDialogShown : public QObject
{
public:
    explicit OnFileDialogShown(std::function<void(QFileDialog*)> act) : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~OnFileDialogShown() override { qApp->removeEventFilter(this); }
    bool shown = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QFileDialog*>(watched);
        if (!shown && dialog && event->type() == QEvent::Show) {
            shown = true;
            QMetaObject::invokeMethod(
                this, [this, guard = QPointer<QFileDialog>(dialog)] { m_act(guard); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void(QFileDialog*)> m_act;
};

} // namespace pgr::test
