#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QMouseEvent;

// The dark "LOGIN" speech bubble the left bar shows beside its user button
// while nobody is signed in. A click on it asks for the sign-in form, as the
// user button does.
class ReminderWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ReminderWidget(QWidget* parent = nullptr);

    QLabel* triangle() const { return m_triangle; }

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFrame* m_frame;
    QLabel* m_label;
    QLabel* m_triangle;
};
