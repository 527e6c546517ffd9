#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

// The problem report that the left bar's report button and the Kitaboo page ask
// the main window for, and the developer's list of queued analytics events. The
// report form, its sender and the event list belong to the error reports of the
// analytics side, which installs them here with setHooks(); until then the window
// only logs that they are not available.
namespace ProblemReport {

// What the form tells the window; the form calls these from its own signals.
struct FormEvents
{
    std::function<void()> sendRequested; // send pressed with a description
    std::function<void()> incomplete;    // send pressed without a description
    std::function<void()> closeRequested;
};

// A form built over the window (a child of it, not shown yet) and what it holds.
struct Form
{
    QPointer<QWidget> widget;
    std::function<QString()> text;
    // The screenshot file when its box is ticked, else empty.
    std::function<QString()> file;
    std::function<bool()> includeLog;
};

// What goes into a report.
struct Content
{
    QString text;
    // The facts of the page on show (IPagoraView::getViewInfo()).
    QVariantMap viewFacts;
    QString file;
    bool includeLog = false;
};

// How a sending ends; exactly one of them is called, once.
struct SendEvents
{
    std::function<void()> complete;
    std::function<void(const QString& error)> failed;
};

struct Hooks
{
    std::function<Form(QWidget* parent, const FormEvents& events)> openForm;
    // Starts sending; returns the sender, which the window releases when it ends.
    std::function<QObject*(const Content& content, const SendEvents& events)> send;
    // Shows the developer's event list over `parent`.
    std::function<void(QWidget* parent)> showEventList;
};

void setHooks(Hooks hooks);
const Hooks& hooks();

} // namespace ProblemReport
