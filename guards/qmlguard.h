#pragma once

#include "guards/qmlpictures.h"

#include <QQmlAbstractUrlInterceptor>
#include <QStringList>
#include <QUrl>

class QQmlEngine;
class QQuickWidget;
class QWidget;

namespace pgr {

// The one gate of every QML engine of the program. Each engine is made with it
// (guardQmlEngine(), called where the view that owns the engine is made, before
// anything is loaded), and from then on:
// - the engine loads code (QML, JavaScript, module descriptions) only from the
//   program's resources and Qt's own module folders;
// - a URL a view resolves (a picture's, a video's, a loader's source) may name the
//   program's resources, its image provider, and plain files of the folders a view
//   may show (shownFolders(): the user's folder, the web apps, the run's copies);
//   anything else, a device or a FIFO anywhere, a network address, a "data:" address,
//   is refused and shows nothing (a missing file of those folders stays missing);
// - a picture file among those is read by the program's decoder (PNG, JPEG, GIF and
//   BMP by their bytes and the header they read, through the image provider
//   "outsidepicture", qmlpictures.h) at the size it is shown, within the one budget
//   of the process's outside pictures that every engine shares; a file that Qt would
//   take as a picture of another kind, by its bytes or its name (an SVG drawing names
//   files of its own), is refused;
// - the engine's network access answers no request.
// Text items are not seen by the engine's URL handling (their pictures are read by the
// text's own layout): the texts they show go through the context property
// "TextGuard" (QmlTextGuard), which the gate sets too.
void guardQmlEngine(QQmlEngine* engine);

// A QML view of `parent` with its engine guarded: the way the program makes every QML
// view (a test fails on any other place that makes one).
QQuickWidget* makeGuardedQuickWidget(QWidget* parent);

// The interceptor guardQmlEngine() installs; `codeFolders` are the folders code may
// come from (Qt's module and plug-in folders; never the working folder).
class QmlUrlGuard : public QQmlAbstractUrlInterceptor
{
public:
    explicit QmlUrlGuard(const QStringList& codeFolders);

    QUrl intercept(const QUrl& url, QQmlAbstractUrlInterceptor::DataType type) override;

    // The address of the image provider through which a plain picture file is read.
    static QUrl pictureAddress(const QString& path);
    // What a refused address becomes: the provider's clear picture of one pixel, so
    // that a view shows nothing without a warning.
    static QUrl refusedAddress();

private:
    QUrl code(const QUrl& url) const;
    QUrl shown(const QUrl& url) const;

    QStringList m_codeFolders;
};

} // namespace pgr
