#pragma once

#include "catalog/unit.h"
#include "contentwindows/contentwidget.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class Chapter;
class QResizeEvent;
class QWebEngineView;

// One resource of the teacher's edition index, as the index page sends it.
class EdiResource
{
public:
    // Reads the page's object; an inside-book resource needs the unit of its chapter
    // uuid and throws (the finder's "Not found") when no unit has it.
    explicit EdiResource(const QJsonObject& json);

    // False for pictures and audio, which the program opens itself at once.
    static bool isResourceForBackgroundDownload(const QString& path);

    QString chapterNumber;
    QString chapterTitle;
    QString chapterUuid;
    QString absolutePath;
    bool insideBook = false;
    QString label;
    QString pagePgrid;
    QString pageNumber;
    QString path;
    QString tagLabel;
    QString type;
    QVariantMap map;
    QStringList extensions{QStringLiteral(".jpeg"), QStringLiteral(".jpg"), QStringLiteral(".png"),
                           QStringLiteral(".mp3")};
};

// The teacher's edition index: the local web app "edi-index" shows the extra
// resources of the book by chapter; the teacher's click comes back through "pg" as a
// resource object, which the window turns into a request of its host.
class Edi : public ContentWidget
{
    Q_OBJECT

public:
    // The asset id of a file of a unit of a Kitaboo-format book (unit record id, path);
    // registered at start-up by the folder of those books.
    using AssetIdLookup = std::function<QString(int unitId, const QString& path)>;
    static void setAssetIdLookup(AssetIdLookup lookup);
    static QString assetId(int unitId, const QString& path);

    explicit Edi(QWidget* parent = nullptr);
    ~Edi() override;

    // Loads the index for the unit's chapter with the two tables of contents.
    void setupAndLoadView(pgr::Unit unit, QString tocXml, QString bookTocXml);
    // The script run after every load of the index.
    QString loadScript() const { return m_loadScript; }
    Chapter* getCurrentContentChapter(const QString& pgrid) const;
    QWebEngineView* view() const { return m_view; }
    QString isbn() const { return m_isbn; }

public Q_SLOTS:
    // Called by the page with the resource the teacher clicked.
    void openResource(const QJsonValue& value);
    void saveContentAndCloseWidget() override;

Q_SIGNALS:
    void openEdiAudioRequested(QString path, Chapter* chapter, QVariantMap map);
    void openEdiVideoRequested(QString path, Chapter* chapter, QVariantMap map);
    void openEdiYoutubeVideoRequested(QString videoId);
    void openEdiMapRequested(QString path, Chapter* chapter, QVariantMap map);
    void openEdiDocumentsRequested(QString path, Chapter* chapter, QVariantMap map);
    void openEdiImageRequested(QString path, Chapter* chapter);
    void openEdiHtmlWrapRequested(QString path, Chapter* chapter);
    void openEdiExternalDocumentRequested(QString path);
    void openWebLinkRequested(QString address);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Turns the resource into its request; false for a type this version cannot open.
    bool dispatch(const EdiResource& resource, QVariantMap& facts, QString& reportedType);

    QWebEngineView* m_view = nullptr;
    pgr::Unit m_unit;
    QString m_isbn;
    QString m_loadScript;
    QMetaObject::Connection m_loaded;
};
