#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TextAndPictureDialog;
}

// A notice: rich text above a picture, an optional "Non mostrare più" tick box and
// "Chiudi". For the type "adopted" (the bookshelf's notice about adopted books)
// closing with the box ticked stops the notice for good; the window's close button
// never does.
class TextAndPictureDialog : public QDialog
{
    Q_OBJECT

public:
    TextAndPictureDialog(QWidget* parent, const QString& type, bool showCheckBox);
    ~TextAndPictureDialog() override;

    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setPicture(const QString& path);

public Q_SLOTS:
    void on_exitButton_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TextAndPictureDialog> ui;
    QString m_type;
    QString m_picture;
};
