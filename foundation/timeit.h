#pragma once

#include <QElapsedTimer>
#include <QString>

// A named stopwatch: logs the name and the elapsed milliseconds when it goes out of scope.
class TimeIt
{
public:
    explicit TimeIt(const QString& name);
    ~TimeIt();
    TimeIt(const TimeIt&) = delete;
    TimeIt& operator=(const TimeIt&) = delete;

    // Milliseconds since the stopwatch was made, with their fraction.
    double elapsed() const { return m_timer.nsecsElapsed() / 1e6; }

private:
    QString m_name;
    QElapsedTimer m_timer;
};

// Waits `ms` milliseconds in a local event loop, so that events keep being delivered.
// The caller's own state may change meanwhile.
void delay(int ms);
