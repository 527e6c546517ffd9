#pragma once

#include <QObject>
#include <QString>

class SheetView;

// Renders page 1 of a sheet's PDF picture to a PNG file of the size the picture has on
// screen, beside the asset (in the disc edition, in the user's temporary folder), and
// names the file to show. A file of that size already on disk is taken as it is.
//
// One converter per picture: build it, connect complete(), call convert(); both
// signals are emitted before convert() returns. The sheet controller's convertPdf()
// runs the same conversion and answers the file name.
class PdfConverter : public QObject
{
    Q_OBJECT
public:
    PdfConverter(SheetView* view, QString imagePath, QString pgrid);

    void convert();

    // What one conversion came to.
    struct Outcome
    {
        // The PNG file of the size on screen; empty when the PDF could not be opened
        // or measured, or the file would lie outside the book folders.
        QString file;
        bool existed = false;
        // Empty on success; otherwise the short and the full message of the failure.
        QString message;
        QString fullMessage;
        bool failed() const { return !message.isEmpty(); }
    };
    // The conversion itself, for `imagePath` (a PDF asset's path, possibly followed by
    // ".pixmap") at the size it has on `view`.
    static Outcome run(SheetView* view, const QString& imagePath);
    // Whether the program may write or remove a converted picture at `path`: below a
    // book folder of the current user (the temporary folder in the disc edition).
    static bool isPictureCachePlace(const QString& path);

Q_SIGNALS:
    void complete(QString file, QString pgrid);
    void error(QString imagePath, QString pgrid);

private:
    QString imagePath;
    QString pgrid;
    SheetView* sheetView; // not owned
};
