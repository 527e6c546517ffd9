#pragma once

#include "catalog/unit.h"
#include "catalog/volume.h"
#include "contentwindows/contentwidget.h"
#include "tests/support/testsupport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace pgr::test {

// A content window that answers the stack's save requests as the test says: at once
// (delay 0), after some milliseconds, or never (-1). It counts the requests.
class FakeWindow : public ContentWidget
{
    Q_OBJECT

public:
    explicit FakeWindow(const QString& name, QWidget* parent = nullptr);

    // With a content map of that pgrid the stack's lookup finds the window.
    FakeWindow& withPgrid(const QString& pgrid);

    // How the window answers a close request: after `closeDelay` ms (-1: never); the
    // first `silentCloses` requests get no answer at all, the next `declinedCloses`
    // are declined (the window stays).
    int closeDelay = 0;
    int silentCloses = 0;
    int declinedCloses = 0;
    int saveDelay = 0;
    int closeRequests = 0;
    int saveRequests = 0;
    int storeRequests = 0;
    // When set, every request is written down there as it comes ("A stores", "A is asked
    // to close"), and `asking` runs inside a close request as a window's question does.
    QStringList* log = nullptr;
    std::function<void()> asking;

    void saveContentAndCloseWidget() override;
    void saveContent() override;
    void storeWithoutAsking() override;
};

// The sample book installed for a fresh user, the library holding it and the
// reader's selected book set to it.
class ReaderFixture
{
public:
    ReaderFixture();
    ~ReaderFixture();
    ReaderFixture(const ReaderFixture&) = delete;
    ReaderFixture& operator=(const ReaderFixture&) = delete;

    bool ok() const { return m_ok; }
    const pgr::Volume& volume() const { return m_volume; }
    pgr::Unit unit(int index) const { return m_units.value(index); }
    // The unit's folder in the book folder.
    QString unitFolder(int index) const;
    // Copies one of the sample book's PDF pages to `relative` below the unit folder;
    // the absolute path of the copy.
    QString copySamplePdf(int unitIndex, const QString& relative) const;
    // Sets the volume's format version (2.0: the older format) and stores it.
    void setVolumeVersion(double version);
    void setVolumePlusBook(const QString& level);
    // Back to the book as installed (version 3.1, no edition level), and "select".
    void resetVolume();

private:
    std::unique_ptr<TempUser> m_user;
    pgr::Volume m_volume;
    QList<pgr::Unit> m_units;
    bool m_ok = false;
};

// Catches what goes to the system's URL handler ("file", "http", "https") while it lives.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    UrlCatcher();
    ~UrlCatcher() override;

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace pgr::test
