/*
 * Serves a book's chapters to a view as rows and stores the values shown by two panels. The
 * chapter rows are read from the book at each call, so no copy of the list is kept here. In the
 * two holders a setter stores its value first and then emits the matching signal, so a handler
 * that reads the property back gets the new value.
 */
#include "library/chaptersviewmodel.h"

#include "library/book.h"
#include "library/chapter.h"

namespace pgr {

namespace {
// The fixed list face of the two data holders: one row, one column, no data.
// Child indexes have no rows, as in every flat list.
int oneRow(const QModelIndex& parent)
{
    return parent.isValid() ? 0 : 1;
}
const QHash<int, QByteArray>& holderRoles()
{
    // Built once and shared by both holders. 257 lies above Qt::UserRole (256), so it does not
    // collide with Qt's own roles.
    static const QHash<int, QByteArray> roles{{257, "ArchiveFileName"}};
    return roles;
}
} // namespace

chaptersViewModel::chaptersViewModel(QObject* parent) : QAbstractListModel(parent) {}

// Call this before a view reads the rows, since it sends no model signals.
void chaptersViewModel::setup(Book* book)
{
    m_book = book;
}

int chaptersViewModel::rowCount(const QModelIndex& parent) const
{
    // The condition groups as (valid parent or no book) ? 0 : size, so a model without a book is
    // an empty list.
    return parent.isValid() || !m_book ? 0 : int(m_book->chapters().size());
}

QVariant chaptersViewModel::data(const QModelIndex& index, int role) const
{
    if (!m_book || !index.isValid())
        return {};
    const QList<Chapter*> chapters = m_book->chapters();
    // Checked against the book's present list, which may be shorter than when the index was made.
    if (index.row() < 0 || index.row() >= chapters.size())
        return {};
    if (role == ChapterRole)
        return QVariant::fromValue(chapters.at(index.row()));
    return {};
}

QHash<int, QByteArray> chaptersViewModel::roleNames() const
{
    return {{ChapterRole, "chapter"}};
}

resourceViewModel::resourceViewModel(QObject* parent) : QAbstractListModel(parent) {}

int resourceViewModel::rowCount(const QModelIndex& parent) const
{
    return oneRow(parent);
}

int resourceViewModel::columnCount(const QModelIndex& parent) const
{
    return oneRow(parent);
}

QVariant resourceViewModel::data(const QModelIndex&, int) const
{
    return {};
}

QHash<int, QByteArray> resourceViewModel::roleNames() const
{
    return holderRoles();
}

void resourceViewModel::setVolume(QMap<QString, QVariant> const& volume)
{
    m_volume = volume;
    Q_EMIT volumeChanged();
}

void resourceViewModel::setSpineVersion(double const& version)
{
    m_spineVersion = version;
    Q_EMIT spineVersionChanged();
}

void resourceViewModel::setIsNewNodeMode(bool const& on)
{
    m_isNewNodeMode = on;
    Q_EMIT isNewNodeModeChanged();
}

void resourceViewModel::setUserMaps(QList<QVariant> const& maps)
{
    m_userMaps = maps;
    // The list and its count are separate properties over the same member, so both need a signal.
    Q_EMIT userMapsChanged();
    Q_EMIT userMapsNumberChanged();
}

void resourceViewModel::setResources(QList<QVariant> const& resources)
{
    // The argument is a list of groups, each a list of maps. The first map of the first group
    // decides the package status: [[{isDownloaded: true}], [...]] gives true, while an empty list
    // or an empty first group gives false.
    const QList<QVariant> firstGroup = resources.isEmpty() ? QList<QVariant>{} : resources.first().toList();
    m_packageDownloaded =
        !firstGroup.isEmpty() && firstGroup.first().toMap().value(QStringLiteral("isDownloaded")).toBool();
    // Sent before m_resources is replaced, so a directly connected handler still reads the old
    // resources at this point.
    Q_EMIT resourcePackageStatusChanged();
    m_resources = resources;
    Q_EMIT resourcesChanged();
}

void resourceViewModel::setResourcePackageStatus(bool const& downloaded)
{
    // Overrides the status derived in setResources, until that method runs again.
    m_packageDownloaded = downloaded;
    Q_EMIT resourcePackageStatusChanged();
}

void resourceViewModel::setResourceDownloadProgress(double const& fraction)
{
    // The cast cuts off the fraction: 0.756 gives 75. Values outside 0 to 1 are not clamped.
    m_progress = int(fraction * 100);
    Q_EMIT resourceDownloadProgressChanged();
}

flipbarModel::flipbarModel(QObject* parent) : QAbstractListModel(parent) {}

int flipbarModel::rowCount(const QModelIndex& parent) const
{
    return oneRow(parent);
}

int flipbarModel::columnCount(const QModelIndex& parent) const
{
    return oneRow(parent);
}

QVariant flipbarModel::data(const QModelIndex&, int) const
{
    return {};
}

QHash<int, QByteArray> flipbarModel::roleNames() const
{
    return holderRoles();
}

void flipbarModel::setCloudHeaderMessage(QString const& text)
{
    m_header = text;
    Q_EMIT cloudHeaderMessageChanged();
}

void flipbarModel::setCloudProgressInfo(QString const& text)
{
    m_progress = text;
    Q_EMIT cloudProgressInfoChanged();
}

void flipbarModel::setToShowCloudHeader(bool const& show)
{
    m_showHeader = show;
    Q_EMIT toShowCloudHeaderChanged();
}

void flipbarModel::setUserCloudStates(QList<QVariant> const& states)
{
    m_states = states;
    Q_EMIT userCloudStatesChanged();
}

void flipbarModel::setUserBlackboards(QList<QVariant> const& boards)
{
    m_boards = boards;
    Q_EMIT userBlackboardsChanged();
}

void flipbarModel::setUserMaps(QList<QVariant> const& maps)
{
    m_maps = maps;
    Q_EMIT userMapsChanged();
}

} // namespace pgr
