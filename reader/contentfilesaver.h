#pragma once

#include <QString>

#include <functional>

class QWidget;

// Lets the user keep a copy of an archive of the book (a ".zip" or a GeoGebra
// ".ggb" file) wherever they like: a save dialog, the copy, and a message saying
// where it went. Shared by the content stack and the Kitaboo pages.
class ContentFileSaver
{
public:
    // Asks for a destination (caption, start path with the file's name, filter) and
    // returns it; an empty text means the user cancelled. Tests replace it.
    using DestinationChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& start, const QString& filter)>;

    // Replaces the save dialog (an empty chooser brings the dialog back).
    static void setDestinationChooser(DestinationChooser chooser);

    // Offers to save a copy of the file at `path`; nothing happens when the user
    // cancels. An existing destination is replaced only by a whole copy.
    static void handleFileSaver(const QString& path);
};
