#pragma once

#include <QWidget>

// The small window start-up shows while it moves the data folder of an earlier
// installation into place. It only informs; start-up deletes it after the move.
class SandboxMigrationWindow : public QWidget
{
    Q_OBJECT

public:
    explicit SandboxMigrationWindow(QWidget* parent = nullptr);
};
