#pragma once

#include "catalog/unit.h"
#include "content/pageinfo.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <QWidget>

class QLabel;

// One audio of an audio callout: a small strip with the audio icon in a dashed border.
// It plays nothing itself: a press of any button asks for the audio with the facts the
// player and the usage statistics take over, and each time the pointer enters or leaves
// it tells the callout which file the media-clip tool would capture. While that tool is
// current the border turns red under the pointer.
class PGRAudioPlayerWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PGRAudioPlayerWidget(QWidget* parent = nullptr);
    ~PGRAudioPlayerWidget() override;

    void setMedia(const QString& media) { this->media = media; }
    QString getMedia() const { return media; }
    void setId(int id) { this->id = id; }
    int getId() const { return id; }
    void setPgrId(const QString& pgrid) { this->pgrid = pgrid; }
    QString getPgrId() const { return pgrid; }
    void setPage(pgr::PageInfo page) { this->page = std::move(page); }
    void setUnit(pgr::Unit unit) { this->unit = std::move(unit); }

    // What goes with a play request: the unit, the file, the item and the page.
    QMap<QString, QVariant> playInfo() const;

Q_SIGNALS:
    void selected(QString media, QString pgrid, QMap<QString, QVariant> info);
    void mediaCaptureClicked(QString media);
    void mediaPlayClicked(int id);
    void mediaPauseClicked();
    void selectionClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* label = nullptr;
    QString media;
    int id = 0;
    QString pgrid;
    pgr::Unit unit;
    pgr::PageInfo page;
};
