#pragma once

#include <QWidget>

class QFrame;
class QLabel;

// The dark "LOGIN" speech bubble the left bar shows beside its user button
// while nobody is signed in. It only draws.
class ReminderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ReminderWidget(QWidget* parent = nullptr);

    QLabel* triangle() const { return m_triangle; }

private:
    QFrame* m_frame;
    QLabel* m_label;
    QLabel* m_triangle;
};
