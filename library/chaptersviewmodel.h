/*
 * Declares one list model that reads its rows from a book, and two holders that pass their content
 * to QML through properties. The chapters model needs setup with a book before it has rows. The
 * holders' properties have no WRITE accessor, so their values change through the public slots,
 * which store the value and emit the notify signal that makes bindings read the getter again.
 */
#pragma once

#include <QAbstractListModel>
#include <QPointer>

class Book;

namespace pgr {

// The model object of the chapters screen: the book's chapters as rows (role 0,
// "chapter") and the debug flag that shows the book's ISBN, format and version.
class chaptersViewModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool debugMode READ debugMode NOTIFY debugModeChanged)

public:
    // Role 0, where a list's display text would be: the chapters screen reads the
    // Chapter object under that number.
    enum Roles { ChapterRole = 0 };

    explicit chaptersViewModel(QObject* parent = nullptr);

    // The model does not take ownership of the book. Null is allowed and leaves the model with no
    // rows.
    void setup(Book* book);
    bool debugMode() const { return m_debugMode; }
    void setDebugMode(bool on) { m_debugMode = on; }
    void deleteResourceModels() {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Gives the Chapter pointer for ChapterRole. Other roles, an invalid index, a row out of range
    // or a missing book give an empty QVariant.
    QVariant data(const QModelIndex& index, int role) const override;
    // Replaces the base class's role map, so delegates see the single name "chapter".
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void debugModeChanged();

private:
    // Turns null by itself when the Book is destroyed; rowCount and data test it before each use.
    QPointer<Book> m_book;
    bool m_debugMode = false;
};

// Data holder of the resources and maps panel; all content travels through
// properties, the list face is fixed.
class resourceViewModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QMap<QString, QVariant> volume READ getVolume NOTIFY volumeChanged)
    Q_PROPERTY(double spineVersion READ getSpineVersion NOTIFY spineVersionChanged)
    Q_PROPERTY(bool isNewNodeMode READ getIsNewNodeMode NOTIFY isNewNodeModeChanged)
    Q_PROPERTY(QList<QVariant> bookMaps READ getBookMaps NOTIFY bookMapsChanged)
    Q_PROPERTY(QList<QVariant> userMaps READ getUserMaps NOTIFY userMapsChanged)
    Q_PROPERTY(int userMapsNumber READ getUserMapsNumber NOTIFY userMapsNumberChanged)
    Q_PROPERTY(QList<QVariant> resources READ getResources NOTIFY resourcesChanged)
    Q_PROPERTY(bool isResourcePackageDownloaded READ getResourcePackageStatus NOTIFY resourcePackageStatusChanged)
    Q_PROPERTY(int resourceDownloadProgress READ getResourceDownloadProgress NOTIFY resourceDownloadProgressChanged)

public:
    explicit resourceViewModel(QObject* parent = nullptr);

    // The getters return by value. Qt containers share their data until one side changes, so the
    // copy is cheap, and editing it leaves the model as it was.
    QMap<QString, QVariant> getVolume() const { return m_volume; }
    double getSpineVersion() const { return m_spineVersion; }
    bool getIsNewNodeMode() const { return m_isNewNodeMode; }
    QList<QVariant> getBookMaps() const { return m_bookMaps; }
    QList<QVariant> getUserMaps() const { return m_userMaps; }
    // Computed from m_userMaps, so the number cannot drift from the list.
    int getUserMapsNumber() const { return int(m_userMaps.size()); }
    QList<QVariant> getResources() const { return m_resources; }
    bool getResourcePackageStatus() const { return m_packageDownloaded; }
    int getResourceDownloadProgress() const { return m_progress; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // QAbstractListModel keeps its own columnCount private; this public override makes it callable
    // on the holder.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    void setVolume(QMap<QString, QVariant> const& volume);
    void setSpineVersion(double const& version);
    void setIsNewNodeMode(bool const& on);
    void setUserMaps(QList<QVariant> const& maps);
    // Expects a list of groups, each itself a list of maps, and also sets the package status from
    // the first map.
    void setResources(QList<QVariant> const& resources);
    void setResourcePackageStatus(bool const& downloaded);
    // Takes a fraction, where 0.5 means half done; the property then reads 50.
    void setResourceDownloadProgress(double const& fraction);

Q_SIGNALS:
    void volumeChanged();
    void spineVersionChanged();
    void isNewNodeModeChanged();
    void bookMapsChanged();
    void userMapsChanged();
    void userMapsNumberChanged();
    void resourcesChanged();
    // Emitted by both setResources and setResourcePackageStatus, even when the value stays the
    // same.
    void resourcePackageStatusChanged();
    void resourceDownloadProgressChanged();

private:
    QMap<QString, QVariant> m_volume;
    // Reported until setSpineVersion is called.
    double m_spineVersion = 1.0;
    bool m_isNewNodeMode = false;
    QList<QVariant> m_bookMaps;
    QList<QVariant> m_userMaps;
    QList<QVariant> m_resources;
    // Written by two setters; the last call wins.
    bool m_packageDownloaded = false;
    // Whole percent, already converted from the fraction.
    int m_progress = 0;
};

// Data holder of the user menu: cloud states, boards, maps and the cloud header.
class flipbarModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString cloudHeaderMessage READ getCloudHeaderMessage NOTIFY cloudHeaderMessageChanged)
    Q_PROPERTY(QString cloudProgressInfo READ getCloudProgressInfo NOTIFY cloudProgressInfoChanged)
    Q_PROPERTY(bool toShowCloudHeader READ getToShowCloudHeader NOTIFY toShowCloudHeaderChanged)
    Q_PROPERTY(QList<QVariant> userCloudStates READ getUserCloudStates NOTIFY userCloudStatesChanged)
    Q_PROPERTY(QList<QVariant> userBlackboards READ getUserBlackboards NOTIFY userBlackboardsChanged)
    Q_PROPERTY(QList<QVariant> userMaps READ getUserMaps NOTIFY userMapsChanged)

public:
    explicit flipbarModel(QObject* parent = nullptr);

    QString getCloudHeaderMessage() const { return m_header; }
    // Free text, unlike the numeric progress of resourceViewModel.
    QString getCloudProgressInfo() const { return m_progress; }
    bool getToShowCloudHeader() const { return m_showHeader; }
    // The entries of this list, the boards and the maps are passed through without being looked
    // at, so their layout is a matter between the caller and QML.
    QList<QVariant> getUserCloudStates() const { return m_states; }
    QList<QVariant> getUserBlackboards() const { return m_boards; }
    QList<QVariant> getUserMaps() const { return m_maps; }

    // One row for the root and none below it, whatever the lists hold; a view cannot use this to
    // count states, boards or maps.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

public Q_SLOTS:
    void setCloudHeaderMessage(QString const& text);
    void setCloudProgressInfo(QString const& text);
    void setToShowCloudHeader(bool const& show);
    void setUserCloudStates(QList<QVariant> const& states);
    void setUserBlackboards(QList<QVariant> const& boards);
    // There is no count property here, so one signal is enough, unlike in resourceViewModel.
    void setUserMaps(QList<QVariant> const& maps);

Q_SIGNALS:
    void cloudHeaderMessageChanged();
    void cloudProgressInfoChanged();
    void toShowCloudHeaderChanged();
    void userCloudStatesChanged();
    void userBlackboardsChanged();
    void userMapsChanged();

private:
    QString m_header;
    QString m_progress;
    // The cloud header stays hidden until setToShowCloudHeader asks for it.
    bool m_showHeader = false;
    QList<QVariant> m_states;
    QList<QVariant> m_boards;
    QList<QVariant> m_maps;
};

} // namespace pgr
