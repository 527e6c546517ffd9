#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFrame;
class QTextEdit;
class QVBoxLayout;

// A read-only view of a text, in practice the configuration XML of the pages on show,
// with a Close button. Made once by its owner and shown again with fresh text.
class XmlDialog : public QDialog
{
    Q_OBJECT
public:
    explicit XmlDialog(QWidget* parent = nullptr);
    QString getText() const;

public Q_SLOTS:
    // The text is shown as it is: markup in it is never interpreted.
    void setText(const QString& text);

private:
    QVBoxLayout* verticalLayout = nullptr;
    QFrame* frame = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTextEdit* xmlEdit = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};
