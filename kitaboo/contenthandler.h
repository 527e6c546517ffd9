#pragma once

#include "kitaboo/kitabootoolcontext.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class Chapter;
class LinkEditorWidget;
class NoteEditorWidget;
class QWidget;
class TextEditorWidget;
class ToolsLayerInterface;
class VideoOverlay;
class audioPlayerWidget;

// Static helpers of the Kitaboo page.
//
// The content maps say what a followed link opens: each is a QVariantMap whose
// "type" names the content window of the content stack, with the keys that window
// reads. A link reaches them relative to the package's "OPS" folder (`absolute`
// false, often with a leading "./") or as a full file path (`absolute` true). A
// relative path that climbs out of the unit's folder (the book's for an info popup's
// page) names nothing of the book: its paths and its pgrid stay empty.
//
// The tool helpers build the popup editors and the clip players that the page's
// annotation layer shows over the page, and open or save the book's files. They are
// in the folder's widgets target (kitaboowidgets); the maps need no widgets.
class ContentHandler
{
public:
    // --- Content maps (the kitaboo target) ---------------------------------------

    // "sheet": "pgrid", "assetAbsolutePath", "outsideBook" for the book's additional
    // resources ("/resources/der/" in an absolute path).
    static QVariantMap imageContentParms(QString path, Chapter* chapter, bool absolute);
    // "map": "templateId", "absolutePath", "isbn", "outsideBook" as for images.
    static QVariantMap bookMapContentParms(QString path, Chapter* chapter, bool absolute);
    // "browser": "assetAbsolutePath" and, for a link with a "?", "query". A relative
    // page is taken from the book's folder with `bookFolder`, else from the unit's.
    static QVariantMap htmlContentParms(QString path, bool bookFolder, Chapter* chapter, bool absolute);
    // "video": "assetAbsolutePath", "kitaboovideo", "pgrid", "subtitles", "chapter_uuid".
    static QVariantMap videoContentParms(QString path, Chapter* chapter, bool absolute);
    // "pdf": "asset" (an absolute path).
    static QVariantMap kitabooPDF(QString path);
    // "map" on one of the user's maps, with a new node for each text.
    static QVariantMap userMapWithTextContentParms(QString mapId, QStringList texts);
    // "audio": "pgrid" and "asset", read by the page's audio opener.
    static QVariantMap kitabooAudio(Chapter* chapter, QString path);

    // The subtitle file of a video: the ".vtt" file, else the ".srt" file, of the
    // same name beside it (every ".mp4" of the path replaced, every "./" dropped);
    // empty when the path names no ".mp4" video or neither file exists.
    static QString getSubtitlePath(QString videoPath);

    // --- Editors, players and files (the kitaboowidgets target) ------------------

    // The editor of a note, a text area or a link, a child of the context's parent,
    // placed at its anchor less the layer's pan and hidden when the annotation's flag
    // is "true". The caller owns it from then on.
    static NoteEditorWidget* handleNotes(KitabooToolContext context);
    static TextEditorWidget* handleTextAreas(KitabooToolContext context);
    // 300 x 160, below the link's point in the upper half of the parent, above it in
    // the lower half, its triangle pointing at the link.
    static LinkEditorWidget* handleLinks(KitabooToolContext context);
    // The inline players of the audio and video clip annotation `pgrid`, shown at the
    // clip's first point; null (and a log line) when no annotation has that pgrid. The
    // video plays in the players folder's clip overlay, which carries the VideoPlayer.
    static audioPlayerWidget* handleAudioPlayer(ToolsLayerInterface* layer, QString pgrid, QWidget* parent);
    static VideoOverlay* handleVideoPlayer(ToolsLayerInterface* layer, QString pgrid, QWidget* parent);

    // Hands an existing local file to the application the desktop associates with
    // it; a program, script or desktop entry is never handed over (the unsupported
    // content box instead), and a file nothing opens gets a box saying so.
    static void openWithExternalApplication(QString path);
    // What hands a file to the desktop (false: nothing opened it); tests replace it,
    // an empty one brings the desktop's back.
    using ExternalOpener = std::function<bool(const QUrl& url)>;
    static void setExternalOpener(ExternalOpener opener);
    // Lets the user save a copy of the book's ".zip" or ".ggb" file.
    static void handleFileSaver(QString path);
};
