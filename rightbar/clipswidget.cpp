/*
 * Fills a scrolling panel with either the clip thumbnails of one book or one entry for each other
 * book that has clips of the same kind. refreshClips() builds the first view and
 * on_showOtherBooks() the second; both empty the layout first, and m_showingClips tells which is
 * up. Picking a book leads through refreshClipsCallBack() back to refreshClips(). The known books
 * live in the shared ContentReference: refreshClips() adds to them, on_showOtherBooks() reads them
 * and on_clipDeleted() removes from them.
 */
#include "rightbar/clipswidget.h"

#include "catalog/volume.h"
#include "content/contentreference.h"
#include "annotation/clipdragdata.h"
#include "rightbar/clipthumbwidget.h"
#include "rightbar/otherbookthumb.h"
#include "rightbar/rightbarlog.h"
#include "ui_clipswidget.h"
#include "userdata/annotation.h"

#include <algorithm>

#include <QBoxLayout>
#include <QDebug>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>

ClipsWidget::ClipsWidget(bool vertical, QWidget* parent, QString type)
    : QWidget(parent), m_ui(std::make_unique<Ui_ClipsWidget>()), m_type(std::move(type)), m_vertical(vertical)
{
    // Must run before configureWidget(), which uses the widgets created here. No clip is listed
    // until refreshClips() is called.
    m_ui->setupUi(this);
    configureWidget();
}

// Defined here because the header only declares Ui_ClipsWidget, and the unique_ptr needs the
// complete type to delete it.
ClipsWidget::~ClipsWidget() = default;

QPushButton* ClipsWidget::folderButton() const
{
    return m_ui->otherClips;
}

void ClipsWidget::configureWidget()
{
    // The folder button is not in this layout, so the wide leading margin (155 at the top, or 150
    // at the left) keeps the thumbnails clear of it. refreshClips() sets the same numbers again:
    // change them in both places.
    if (m_vertical) {
        auto* layout = new QVBoxLayout(m_ui->clipsFrame);
        layout->setSpacing(15);
        layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        layout->setContentsMargins(15, 155, 15, 15);
        m_clipsLayout = layout;
        m_ui->otherClips->move(35, 15);
        m_ui->frame->show();
        m_ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        auto* layout = new QHBoxLayout(m_ui->clipsFrame);
        layout->setSpacing(15);
        layout->setContentsMargins(150, 15, 15, 15);
        layout->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_clipsLayout = layout;
        m_ui->frame->hide();
        m_ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }

    // A child of the panel, not of the scrolled frame, so it stays in place while the clips
    // scroll.
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setGeometry(m_ui->scrollArea->width() - 45, 5, 20, 20);
    m_closeButton->setIcon(QIcon(QStringLiteral(":/icons/Close_panel.png")));
    m_closeButton->setIconSize(QSize(40, 30));
    m_closeButton->setFlat(true);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);

    m_ui->otherClips->setIcon(QIcon(QStringLiteral(":/icons/Folder.png")));
    m_ui->otherClips->setIconSize(QSize(80, 80));
    connect(m_ui->otherClips, &QPushButton::clicked, this, &ClipsWidget::on_showOtherBooks);
    setCursor(Qt::ArrowCursor);
}

void ClipsWidget::emptyClipsLayout()
{
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = m_clipsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // A thumbnail may be the one whose handler started this rebuild (a picked
            // book) or be running its deletion question or drag: never deleted here.
            if (auto* thumb = qobject_cast<ClipThumbWidget*>(widget)) {
                thumb->discard();
            } else {
                // Deletion waits for the event loop; without hiding, the old widget would stay
                // visible until then.
                widget->hide();
                widget->deleteLater();
            }
        }
        delete item;
    }
}

int ClipsWidget::refreshClips(QString type, QString isbn)
{
    m_showingClips = true;
    if (!type.isEmpty())
        m_type = type;
    emptyClipsLayout();
    m_ui->otherClips->setIcon(QIcon(QStringLiteral(":/icons/Folder.png")));
    m_ui->otherClips->setIconSize(QSize(80, 80));
    m_shownClips = 0;
    m_otherBookClips = 0;

    // An empty `isbn` drops a book picked earlier and goes back to the selected one.
    m_isbn = isbn.isEmpty() ? pgr::ContentReference::getInstance().getSelectedBook() : isbn;

    QSet<QString> hiddenBooks;
    const QList<pgr::Volume> volumes = pgr::Volume().findAll();
    for (const pgr::Volume& volume : volumes) {
        if (volume.getIsHidden())
            hiddenBooks.insert(volume.getIsbn());
    }

    pgr::ContentReference& reference = pgr::ContentReference::getInstance();
    const QList<pgr::Annotation> clips = pgr::Annotation().findAllClips(m_type);
    for (const pgr::Annotation& clip : clips) {
        try {
            const QString book = clip.getIsbn();
            const bool hidden = hiddenBooks.contains(book);
            // on_showOtherBooks() walks this list, so a book entered twice would appear twice
            // there.
            if (!reference.contains(book) && !hidden)
                reference.addIsbn(book);
            qCDebug(lcRightbar) << "isbnBooks:" << reference.isbnBooks().size();
            // The listed book's clips are shown even when the book is hidden; the clips of other
            // hidden books are neither shown nor counted.
            if (book == m_isbn) {
                auto* thumb = new ClipThumbWidget(clip, this);
                connect(thumb, &ClipThumbWidget::clipDeleted, this, &ClipsWidget::on_clipDeleted);
                connect(thumb, &ClipThumbWidget::mousePressed, this, &ClipsWidget::onClipMousePressed);
                m_clipsLayout->addWidget(thumb);
                ++m_shownClips;
                qCDebug(lcRightbar) << "thm position" << thumb->y();
            } else if (!hidden) {
                ++m_otherBookClips;
            }
        } catch (...) {
            qCDebug(lcRightbar) << "cannot find " << clip.getPgrId();
            ++m_shownClips;
        }
    }

    // Without the button, its reserved space goes back to the thumbnails.
    const bool folder = m_otherBookClips > 0;
    m_ui->otherClips->setVisible(folder);
    qCDebug(lcRightbar) << "FOLDER BUTTON IS VISIBLE" << (folder ? "true" : "false");
    if (!folder)
        m_clipsLayout->setContentsMargins(15, 15, 15, 15);
    else if (m_vertical)
        m_clipsLayout->setContentsMargins(15, 155, 15, 15);
    else
        m_clipsLayout->setContentsMargins(150, 15, 15, 15);

    m_ui->clipsFrame->update();
    adjustWidget();
    // With 3 clips in the listed book, 2 in another visible book and 4 in a hidden one, this
    // returns 5 and the folder button shows.
    return m_shownClips + m_otherBookClips;
}

void ClipsWidget::adjustWidget()
{
    m_ui->scrollArea->update();
    // Nothing in this class reacts to a resize, so call this after one. At a scroll area width of
    // 300 the button goes to x = 270.
    m_closeButton->move(m_ui->scrollArea->width() - 30, 5);
}

void ClipsWidget::on_showOtherBooks()
{
    emptyClipsLayout();
    // The second press on the button: the empty arguments keep the kind and return to the selected
    // book, not to the one last picked.
    if (!m_showingClips) {
        refreshClips(QString(), QString());
        return;
    }
    m_showingClips = false;
    m_ui->otherClips->setIcon(QIcon(QStringLiteral(":/icons/BackBig.png")));
    m_ui->otherClips->setIconSize(QSize(52, 52));
    m_isbn = pgr::ContentReference::getInstance().getSelectedBook();

    const QList<pgr::Annotation> clips = pgr::Annotation().findAllClips(m_type);
    const QList<QString> books = pgr::ContentReference::getInstance().isbnBooks();
    for (const QString& book : books) {
        if (book == m_isbn)
            continue;
        // The book list is not divided by kind, so each book is checked against the clips of this
        // panel's kind.
        const bool cutFromBook = std::any_of(clips.cbegin(), clips.cend(),
                                             [&book](const pgr::Annotation& clip) { return clip.getFill() == book; });
        if (!cutFromBook)
            continue;
        // A book with clips but without a catalogue record (removed, or known only
        // from an imported file) has no cover to show: it is left out.
        QList<pgr::Volume> found = pgr::Volume().findByIsbn(book);
        if (found.isEmpty()) {
            qCDebug(lcRightbar) << "no volume record for the clips of" << book;
            continue;
        }
        auto* thumb = new OtherBookThumb(found.first(), this);
        m_clipsLayout->addWidget(thumb);
        thumb->showItem();
        connect(thumb, &OtherBookThumb::showCropsFromIsbn, this, &ClipsWidget::refreshClipsCallBack);
    }
}

void ClipsWidget::refreshClipsCallBack()
{
    // sender() is null on a direct call, so this slot works only through a thumbnail's signal.
    auto* thumb = qobject_cast<OtherBookThumb*>(sender());
    if (!thumb)
        return;
    m_isbn = thumb->getVolumeIsbn();
    qCDebug(lcRightbar) << "testFunc()" << m_isbn;
    refreshClips(m_type, m_isbn);
}

void ClipsWidget::on_clipDeleted(QString pgrid)
{
    qCDebug(lcRightbar) << "XXXXXXXX CLIP DELETED";
    const QList<pgr::Annotation> found = pgr::Annotation().findByPgrId(pgrid);
    if (found.isEmpty()) {
        qCDebug(lcRightbar) << "cannot find " << pgrid;
    } else {
        m_isbn = found.first().getFill();
        pgr::ContentReference& reference = pgr::ContentReference::getInstance();
        // removeIsbn() is given a position, and indexOf() yields -1 for a book not in the list.
        int index = int(reference.isbnBooks().indexOf(m_isbn));
        if (index >= 0)
            reference.removeIsbn(index);
    }
    // Listing again brings the book back into the list when it still has clips.
    QTimer::singleShot(50, this, [this, type = m_type, isbn = m_isbn] { refreshClips(type, isbn); });
    // Goes out before the delayed refresh, so a receiver that reads count() here still gets the
    // old number.
    Q_EMIT clipDeleted(pgrid);
}

void ClipsWidget::onClipMousePressed(QPoint point)
{
    auto* thumb = qobject_cast<ClipThumbWidget*>(sender());
    if (!thumb)
        return;
    const QPixmap picture = thumb->pixmap();
    qCDebug(lcRightbar) << "position" << point.x() << point.y();
    QMimeData* data = clipdrag::makeMimeData(m_type, picture, point, thumb->getClipPgrId(), thumb->getClipLink(),
                                             thumb->getClipRef());
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    // Receivers run inside the emit and exec() waits in a nested event loop, so `this` is checked
    // after both before any member is used.
    const QPointer<ClipsWidget> self(this);
    Q_EMIT startClipDrag();
    // A receiver may have closed the screen, and this panel and its drag with it.
    if (!self)
        return;
    const QPointer<QDrag> running(drag);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (!self)
        return;
    // The toolkit releases the drag once it is over; its end is our signal.
    if (running)
        connect(drag, &QObject::destroyed, this, &ClipsWidget::stopClipDrag);
    else
        Q_EMIT stopClipDrag();
}

void ClipsWidget::mousePressEvent(QMouseEvent* event)
{
    // An ignored press would travel on to the parent widget; accepting it keeps clicks between
    // thumbnails inside the panel.
    event->accept();
}
