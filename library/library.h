#pragma once

#include <QObject>
#include <QString>

namespace pgr {
class PgConfig;
}

// The one observable holder of the current user's books, their current book,
// unit and page. Globals::setup() builds it right after the REST client.
class Library : public QObject
{
    Q_OBJECT

public:
    explicit Library(QObject* parent = nullptr);

    // Whether the offline error was shown since the last change of the online state.
    bool offlineErrorShown() const { return m_offlineErrorShown; }

private Q_SLOTS:
    void reloadLastViewed(QString);

private:
    pgr::PgConfig* m_config = nullptr;
    bool m_offlineErrorShown = false;
};
