/*
 * Asks the user for a file or a colour, through the installed picker when one is set and otherwise
 * through askOpenPath or Qt's colour dialog.
 */
#include "annotation/editorprompts.h"

#include "dialogs/savedialog.h"

#include <QColorDialog>

namespace pgr::annotation {

namespace {

// Returned by reference, so that setFilePicker replaces the very object pickFile tests; it starts
// empty, which tests as false.
FilePicker& filePicker()
{
    static FilePicker picker;
    return picker;
}

ColourPicker& colourPicker()
{
    static ColourPicker picker;
    return picker;
}

} // namespace

QString pickFile(QWidget* parent, const QString& title, const QString& folder)
{
    if (filePicker())
        return filePicker()(parent, title, folder);
    return pgr::askOpenPath(parent, title, folder, QString());
}

QColor pickColour(const QColor& initial, QWidget* parent, const QString& title)
{
    if (colourPicker())
        return colourPicker()(initial, parent, title);
    return QColorDialog::getColor(initial, parent, title);
}

void setFilePicker(FilePicker picker)
{
    filePicker() = std::move(picker);
}

void setColourPicker(ColourPicker picker)
{
    colourPicker() = std::move(picker);
}

} // namespace pgr::annotation
