#pragma once

#include "catalog/unit.h"

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace pgr {
class UnitConfig;
}

// Which files of a unit's contents (exercise sheets, QTI tests, videos) are not on
// disk yet. A content is a pair (pgrid of its element in the unit configuration,
// type "sheet", "qti" or "video"); the answer maps each content with missing files to
// the names of those files (a QStringList), and holds no key for a complete one.
// Runs synchronously on the caller's thread; check() delivers its answer through
// checkFinished() before it returns, so connect first.
class ResourcesChecker : public QObject
{
    Q_OBJECT
public:
    ResourcesChecker();
    ~ResourcesChecker() override;

    void check(QList<QPair<QString, QString>> contents, pgr::Unit unit);
    QMap<QString, QVariant> checkToMap(QList<QPair<QString, QString>> contents, pgr::Unit unit);

    // The per-kind checks use the configuration of the check that runs them.
    QStringList checkSheet(pgr::Unit unit, QString pgrid);
    QStringList checkQti(pgr::Unit unit, QString pgrid);
    QStringList checkVideo(const QString& pgrid);
    // Missing files of the element's direct "audio" and "video" children, each once.
    QStringList parseResources(QDomElement element);
    QStringList parseAudioResources(QDomElement element);
    QStringList parseVideoResources(QDomElement element);

Q_SIGNALS:
    void checkFinished(QMap<QString, QVariant> missing);

private:
    QMap<QString, QVariant> run(const QList<QPair<QString, QString>>& contents, const pgr::Unit& unit);
    // The element's text less an ending, when the asset it names is not on disk.
    QStringList missingText(const QDomElement& element, const QStringList& endings);

    QList<QPair<QString, QString>> contentsList;
    std::unique_ptr<pgr::UnitConfig> unitConfig;
};
