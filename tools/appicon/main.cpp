// Writes the program's icon in the sizes of the desktop's icon theme:
//
//     pgr-appicon <picture> <folder> <size>...
//
// Each size goes to <folder>/<size>x<size>/apps/pagorax.png, the layout of the
// "hicolor" theme, scaled smoothly from the largest picture of the file.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        err << "usage: pgr-appicon <picture> <folder> <size>...\n";
        return 2;
    }
    // An icon file may hold several pictures: the largest scales best.
    QImageReader reader(args.at(1));
    QImage source;
    do {
        const QImage image = reader.read();
        if (!image.isNull() && image.width() > source.width())
            source = image;
    } while (reader.jumpToNextImage());
    if (source.isNull()) {
        err << "appicon: cannot read " << args.at(1) << ": " << reader.errorString() << '\n';
        return 1;
    }
    for (int i = 3; i < args.size(); ++i) {
        bool number = false;
        const int size = args.at(i).toInt(&number);
        if (!number || size <= 0) {
            err << "appicon: not a size: " << args.at(i) << '\n';
            return 2;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args.at(2)).arg(size);
        const QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                                  .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(folder) || !scaled.save(folder + QStringLiteral("/pagorax.png"), "PNG")) {
            err << "appicon: cannot write " << folder << "/pagorax.png\n";
            return 1;
        }
    }
    return 0;
}
