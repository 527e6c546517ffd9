#pragma once

#include "catalog/unit.h"

#include <QObject>
#include <QString>
#include <QUrl>

// The cover picture of a unit on the chapters screen: the "@2x" file where the
// screen and the book call for it, else the plain file, else a placeholder.
class Thumbnail : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url NOTIFY urlChanged)
    Q_PROPERTY(bool highDensity READ highDensity NOTIFY highDensityChanged)
    Q_PROPERTY(int width READ width NOTIFY widthChanged)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(bool lastUnitFirstView READ lastUnitFirstView NOTIFY lastUnitFirstViewChanged)
    Q_PROPERTY(bool lastUnit READ lastUnit NOTIFY lastUnitChanged)

public:
    Thumbnail(pgr::Unit unit, QObject* parent);
    ~Thumbnail() override;

    QString thumbnailPath();
    QUrl url();
    int width();
    int height();
    bool highDensity() const { return m_highDensity; }
    bool lastUnit() const;
    bool lastUnitFirstView() const;

Q_SIGNALS:
    void urlChanged();
    void highDensityChanged();
    void widthChanged();
    void heightChanged();
    void lastUnitFirstViewChanged();
    void lastUnitChanged();

private:
    int sizeOf(bool wantWidth);

    pgr::Unit m_unit;
    QString m_bookFolder;
    bool m_highDensity = false;
    bool m_placeholderUsed = false;
};
