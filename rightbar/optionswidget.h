#pragma once

#include "catalog/toolconfig.h"

#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;

// The strip of one option group of the current tool (its colours, strokes,
// fills ...) that an option button of the right bar opens: one button per option
// on a dark frame, with a triangle at the right end pointing at the bar. A click
// reports the group and the option's index; the bar applies it.
class OptionsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit OptionsWidget(QWidget* parent = nullptr);

    void setToolConfig(pgr::ToolConfig tool, QString group);

    QString group() const { return m_group; }
    QFrame* frame() const { return m_frame; }

Q_SIGNALS:
    void optionChanged(QString group, int index);

private Q_SLOTS:
    void on_optionButton_clicked();

private:
    QFrame* m_frame = nullptr;
    QLabel* m_triangle = nullptr;
    QHBoxLayout* m_buttonsLayout = nullptr;
    QString m_group;
    pgr::ToolConfig m_tool;
};
