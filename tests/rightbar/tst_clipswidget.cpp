/*
 * Drives a ClipsWidget through its public calls and simulated mouse input, and checks what it
 * lists, counts, draws, deletes and hands to a drag. A test stores its clips through ClipsFixture,
 * builds the panel with makePanel, calls refreshClips to fill it, then reads the widgets back out
 * of the panel's layout. Pictures, deferred deletions and the refresh after a deletion arrive
 * through the event loop, so those results are awaited with the QTRY macros or by sending posted
 * events. Questions are answered by an installed responder instead of a real box, which also lets
 * a test refresh or destroy the panel while a question is open.
 */
#include "annotation/clipdragdata.h"
#include "clipsfixture.h"
#include "foundation/uihelpers.h"
#include "rightbar/clipswidget.h"
#include "rightbar/clipthumbwidget.h"
#include "rightbar/otherbookthumb.h"
#include "tests/support/hostiletext.h"
#include "tests/support/screencheck.h"
#include "tests/support/scriptedresponder.h"
#include "userdata/intentresource.h"

#include <QBoxLayout>
#include <QDataStream>
#include <QDrag>
#include <QEventLoop>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>

using pgr::test::ClipsFixture;

namespace {

// The widgets listed by a panel, in order.
template <class T> QList<T*> listed(const ClipsWidget& panel)
{
    // Layout items without a widget, such as spacers, give null here and are skipped, as are
    // widgets of another type. The panel keeps ownership of what is returned, and a later refresh
    // may delete it, so tests that go on using a thumbnail after such a step hold it in a QPointer
    // or list again.
    QList<T*> result;
    for (int i = 0; i < panel.clipsLayout()->count(); ++i) {
        if (auto* widget = qobject_cast<T*>(panel.clipsLayout()->itemAt(i)->widget()))
            result.append(widget);
    }
    return result;
}

// The order matters to callers: comparing this list checks both which clips are shown and that
// they follow the order in which they were added.
QStringList listedPgrids(const ClipsWidget& panel)
{
    QStringList pgrids;
    for (ClipThumbWidget* thumb : listed<ClipThumbWidget>(panel))
        pgrids.append(thumb->getClipPgrId());
    return pgrids;
}

QMargins margins(const ClipsWidget& panel)
{
    return panel.clipsLayout()->contentsMargins();
}

// The colour at the centre of a picture.
QColor centre(const QPixmap& pixmap)
{
    // For a 120 x 120 picture this reads pixel 60,60. A null picture has no such pixel and gives
    // an invalid colour, so callers check the size first.
    const QImage image = pixmap.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// What one drag carried, caught while the drag exists.
struct CaughtDrag
{
    // The QDrag and its mime data are gone once the drag is over, so both fields are copies taken
    // inside the startClipDrag handler.
    QStringList formats;
    QByteArray bytes;
};

// Answers the deletion question as a modal box would: while it is "open", the panel
// is refreshed from the event loop and the deferred deletions of that loop run.
class RefreshingResponder : public DialogResponder
{
public:
    // Installation is global and lasts as long as this object. The destructor installs nullptr and
    // does not bring back an earlier responder, so responders are not to be nested; tests keep one
    // in a block around the click it answers.
    explicit RefreshingResponder(ClipsWidget* panel) : m_panel(panel) { DialogResponder::install(this); }
    ~RefreshingResponder() override { DialogResponder::install(nullptr); }
    QMessageBox::StandardButton answerBox(const MessageBoxRequest&) override
    {
        QEventLoop loop;
        // The panel is the timer's context: were it destroyed first, the lambda would not run and
        // the loop would never quit. The panel must therefore outlive the question here.
        QTimer::singleShot(0, m_panel, [this, &loop] {
            m_panel->refreshClips();
            // Naming DeferredDelete delivers the deletions the refresh has just posted. A
            // thumbnail given to deleteLater by that refresh would die here, with its own click
            // handler still waiting on the stack for this answer.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            loop.quit();
        });
        loop.exec();
        return QMessageBox::Yes;
    }

private:
    ClipsWidget* m_panel;
};

} // namespace

// Qt Test runs init before and cleanup after each test function, and once for each row of a _data
// function, so no clip or panel is carried from one row to the next.
class TestClipsWidget : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClipsFixture> m_fixture;
    std::unique_ptr<QWidget> m_screen;
    // Not owned: the panel is a child of m_screen and goes with it. Tests that delete the panel
    // themselves must set this to null.
    ClipsWidget* m_panel = nullptr;

    // Builds and shows the panel but does not fill it; a test adds its clips and calls
    // refreshClips itself. The kind decides which annotations the panel counts and lists until a
    // refresh names another.
    void makePanel(const QString& kind = QStringLiteral("clipping"), bool vertical = true)
    {
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(800, 700);
        m_panel = new ClipsWidget(vertical, m_screen.get(), kind);
        m_panel->setGeometry(550, 0, 200, 700);
        // Buttons and captions report isVisible only when their window is shown too, so the screen
        // is shown and its exposure awaited before a test looks at them.
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<ClipsFixture>();
        QVERIFY(m_fixture->user.opened());
    }
    void cleanup()
    {
        // The order counts: the widgets go first, then the deletions they left pending, and the
        // fixture with the user's data last, so that no widget outlives the data it was showing.
        m_screen.reset();
        m_panel = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_fixture.reset();
    }

    void listsTheSelectedBook()
    {
        const QString first = ClipsFixture::addClip(ClipsFixture::kListed).getPgrId();
        ClipsFixture::addClip(ClipsFixture::kOther);
        const QString second = ClipsFixture::addClip(ClipsFixture::kListed).getPgrId();
        ClipsFixture::addClip(ClipsFixture::kOther);
        const QString third = ClipsFixture::addClip(ClipsFixture::kListed).getPgrId();
        makePanel();

        // The count takes in other books as well: three clips of the listed book and two of the
        // other make 5, while three thumbnails are shown.
        QCOMPARE(m_panel->refreshClips(), 5);
        QCOMPARE(m_panel->count(), 5);
        QCOMPARE(m_panel->isbn(), ClipsFixture::kListed);
        QCOMPARE(listedPgrids(*m_panel), QStringList({first, second, third}));
        QVERIFY(m_panel->folderButton()->isVisible());
        QCOMPARE(m_panel->folderButton()->pos(), QPoint(35, 15));
        // The folder button takes its room from the top margin of a vertical panel: 155 with the
        // button against 15 without it, which leaves 140 px for it above the first thumbnail.
        QCOMPARE(margins(*m_panel), QMargins(15, 155, 15, 15));
        // The refresh also fills the shared ContentReference with the books that have clips, once
        // each: five clips in two books give two entries.
        QCOMPARE(pgr::ContentReference::getInstance().isbnBooks(),
                 QList<QString>({ClipsFixture::kListed, ClipsFixture::kOther}));
    }

    void emptyPanel_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::newRow("vertical") << true;
        QTest::newRow("horizontal") << false;
    }
    void emptyPanel()
    {
        QFETCH(bool, vertical);
        // The one stored clip is of the other kind, so a panel of "clipping" counts 0 and has no
        // reason to offer the folder button.
        ClipsFixture::addClip(ClipsFixture::kOther, QSize(10, 10), QStringLiteral("mediaclipping"));
        makePanel(QStringLiteral("clipping"), vertical);
        QCOMPARE(m_panel->refreshClips(), 0);
        QVERIFY(listed<ClipThumbWidget>(*m_panel).isEmpty());
        QVERIFY(!m_panel->folderButton()->isVisible());
        QCOMPARE(margins(*m_panel), QMargins(15, 15, 15, 15));
    }

    void horizontalFolderMargins()
    {
        ClipsFixture::addClip(ClipsFixture::kOther);
        makePanel(QStringLiteral("clipping"), false);
        QCOMPARE(m_panel->refreshClips(), 1);
        QCOMPARE(m_panel->folderButton()->pos(), QPoint(15, 30));
        // A horizontal panel makes room for the folder button on the left instead: 150 against the
        // plain 15, with the top margin unchanged. No clip belongs to the listed book, yet the
        // button's room is there because another book has one.
        QCOMPARE(margins(*m_panel), QMargins(150, 15, 15, 15));
    }

    // Hidden books are left out, unless the hidden book is the one listed.
    void hiddenBook()
    {
        ClipsFixture::addClip(ClipsFixture::kListed);
        ClipsFixture::addClip(ClipsFixture::kHidden);
        ClipsFixture::addClip(ClipsFixture::kHidden);
        makePanel();
        // Three clips are stored, but the two of the hidden book are neither counted nor enough to
        // bring up the folder button.
        QCOMPARE(m_panel->refreshClips(), 1);
        QCOMPARE(listed<ClipThumbWidget>(*m_panel).size(), 1);
        QVERIFY(!m_panel->folderButton()->isVisible());
        QVERIFY(!pgr::ContentReference::getInstance().contains(ClipsFixture::kHidden));

        // Naming the hidden book lets its two clips into the count, 1 + 2 = 3, and lists them, but
        // it still does not enter ContentReference.
        QCOMPARE(m_panel->refreshClips(QString(), ClipsFixture::kHidden), 3);
        QCOMPARE(listed<ClipThumbWidget>(*m_panel).size(), 2);
        QVERIFY(!pgr::ContentReference::getInstance().contains(ClipsFixture::kHidden));
    }

    void kinds()
    {
        ClipsFixture::addClip(ClipsFixture::kListed);
        ClipsFixture::addMediaClip(ClipsFixture::kListed, QStringLiteral("video"), QStringLiteral("Il vulcano"));
        ClipsFixture::addMediaClip(ClipsFixture::kListed, QStringLiteral("audio"), QStringLiteral("Lettura"));
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 1);
        QCOMPARE(m_panel->refreshClips(QStringLiteral("mediaclipping")), 2);
        QCOMPARE(m_panel->clipType(), QStringLiteral("mediaclipping"));
        // Null arguments keep the kind set by the call before, so the count stays at the two media
        // clips and does not fall back to the kind given to the constructor.
        QCOMPARE(m_panel->refreshClips(QString(), QString()), 2);
        QCOMPARE(m_panel->clipType(), QStringLiteral("mediaclipping"));
    }

    // The top-left square of the picture, scaled to 120 x 120.
    void pictureSquare_data()
    {
        // The side of the square is the shorter side of the picture: 300 x 100 and 100 x 300 both
        // give 100 x 100, and 40 x 60 gives 40 x 40, enlarged three times to reach 120.
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(300, 100);
        QTest::newRow("tall") << QSize(100, 300);
        QTest::newRow("small") << QSize(40, 60);
    }
    void pictureSquare()
    {
        QFETCH(QSize, size);
        ClipsFixture::addClip(ClipsFixture::kListed, size);
        makePanel();
        m_panel->refreshClips();
        const QList<ClipThumbWidget*> thumbs = listed<ClipThumbWidget>(*m_panel);
        QCOMPARE(thumbs.size(), 1);
        // The picture comes once decoded, off the GUI thread.
        QTRY_COMPARE(thumbs.first()->pixmap().size(), QSize(120, 120));
        const QPixmap shown = thumbs.first()->pixmap();
        const QImage image = shown.toImage();
        // Pixels run from 0 to 119, so these points lie 2 px inside each corner, clear of blending
        // at the very edge. Red at the four of them shows that the crop took in nothing beyond the
        // top-left square.
        for (QPoint at : {QPoint(2, 2), QPoint(117, 117), QPoint(117, 2), QPoint(2, 117)})
            QCOMPARE(image.pixelColor(at), QColor(Qt::red));
    }

    void missingPicture()
    {
        // The invalid size makes a clip without a picture file. The clip is still counted and
        // listed, with a null pixmap, so a lost picture does not hide the clip.
        ClipsFixture::addClip(ClipsFixture::kListed, QSize());
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 1);
        QVERIFY(listed<ClipThumbWidget>(*m_panel).first()->pixmap().isNull());
    }

    // A pgrid that would name a file outside the clips folder names nothing.
    void unsafePgridNamesNoFile()
    {
        const QString outside = pgr::ResourceManager().getClipDir().filePath(QStringLiteral("../escaped.png"));
        // The file must really exist outside the folder: otherwise the null pixmap below would
        // prove no more than that a picture was missing.
        QVERIFY(ClipsFixture::picture(QSize(50, 50)).save(outside));
        pgr::Annotation clip = ClipsFixture::addClip(ClipsFixture::kListed, QSize());
        // With ".png" added, this pgrid resolves from the clips folder to the very file saved
        // above.
        clip.setPgrId(QStringLiteral("../escaped"));
        QVERIFY(clip.save());
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 1);
        QVERIFY(listed<ClipThumbWidget>(*m_panel).first()->pixmap().isNull());
    }

    void mediaThumbnails()
    {
        ClipsFixture::addMediaClip(ClipsFixture::kListed, QStringLiteral("audio"), QStringLiteral("Lettura"));
        ClipsFixture::addMediaClip(ClipsFixture::kListed, QStringLiteral("video"), QStringLiteral("Il vulcano"));
        makePanel(QStringLiteral("mediaclipping"));
        QCOMPARE(m_panel->refreshClips(), 2);
        const QList<ClipThumbWidget*> thumbs = listed<ClipThumbWidget>(*m_panel);
        QCOMPARE(thumbs.size(), 2);

        // An audio clip shows a fixed icon, which is there as soon as the refresh returns and is
        // compared at once. The video's picture is decoded later, hence the wait for its size
        // below.
        const QPixmap audioIcon = get2xPixmap(QStringLiteral(":/icons/cattura-audio.png"));
        QVERIFY(!audioIcon.isNull());
        QCOMPARE(thumbs.at(0)->pixmap().toImage(), audioIcon.toImage());
        QTRY_COMPARE(thumbs.at(1)->pixmap().size(), QSize(80, 80));
        QCOMPARE(centre(thumbs.at(1)->pixmap()), QColor(Qt::red));

        const QStringList captions{QStringLiteral("Lettura"), QStringLiteral("Il vulcano")};
        for (int i = 0; i < 2; ++i) {
            QLabel* caption = nullptr;
            const QList<QLabel*> labels = thumbs.at(i)->findChildren<QLabel*>();
            for (QLabel* label : labels) {
                // A thumbnail holds several labels, so the caption is found by its text and not by
                // being the first one.
                if (label->text() == captions.at(i))
                    caption = label;
            }
            QVERIFY(caption);
            // The caption is as wide as the 120 px thumbnail label and covers rows 100 to 121.
            QCOMPARE(caption->geometry(), QRect(0, 100, 120, 22));
            QTRY_VERIFY(caption->isVisible());
        }
        QCOMPARE(thumbs.at(0)->findChild<QLabel*>(QStringLiteral("thumbLabel"))->size(), QSize(120, 120));
    }

    // A media clip's caption is its title, which a cloud state may have written:
    // it shows the words, and what markup in them names (a picture outside the
    // book, the endless device) is never read.
    void mediaCaptionReadsNothing_data() { pgr::test::addRefusedRows("title"); }
    void mediaCaptionReadsNothing()
    {
        QFETCH(QString, title);
        const pgr::test::HostilePictures pictures;
        title = pictures.named(title);
        ClipsFixture::addMediaClip(ClipsFixture::kListed, QStringLiteral("video"), title);
        makePanel(QStringLiteral("mediaclipping"));
        QCOMPARE(m_panel->refreshClips(), 1);
        QLabel* caption = nullptr;
        for (QLabel* label : listed<ClipThumbWidget>(*m_panel).first()->findChildren<QLabel*>()) {
            // QLabel::text returns the string as it was set, so a match shows that the title was
            // neither escaped nor altered. How it is drawn is a separate matter, checked on the
            // grabbed pixels.
            if (label->text() == title)
                caption = label;
        }
        QVERIFY(caption);
        QCOMPARE(pgr::test::redPixels(caption->grab().toImage()), 0);
    }

    // The folder button lists the other books whose clips were cut from them; a picked
    // book lists its clips; the folder button pressed twice comes back to the
    // selected book.
    void otherBooks()
    {
        // No volume is added for this book: its clip counts in the total, but the folder has no
        // book to show for it. The media-only book is the opposite case, with a volume but no clip
        // of the panel's kind.
        const QString missing = QStringLiteral("9788800000404");
        const QString mediaOnly = QStringLiteral("9788800000505");
        ClipsFixture::addVolume(mediaOnly, false);
        ClipsFixture::addClip(ClipsFixture::kListed);
        const QString otherClip = ClipsFixture::addClip(ClipsFixture::kOther).getPgrId();
        ClipsFixture::addClip(missing);
        ClipsFixture::addMediaClip(mediaOnly, QStringLiteral("video"), QStringLiteral("Film"));
        pgr::ContentReference::getInstance().addIsbn(mediaOnly);
        makePanel();
        // One clip each from the listed, the other and the missing book; the video is of another
        // kind and stays out.
        QCOMPARE(m_panel->refreshClips(), 3);

        QTest::mouseClick(m_panel->folderButton(), Qt::LeftButton);
        QVERIFY(!m_panel->showingClips());
        QVERIFY(listed<ClipThumbWidget>(*m_panel).isEmpty());
        const QList<OtherBookThumb*> books = listed<OtherBookThumb>(*m_panel);
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first()->getVolumeIsbn(), ClipsFixture::kOther);

        QTest::mouseClick(books.first(), Qt::LeftButton);
        QCOMPARE(m_panel->isbn(), ClipsFixture::kOther);
        QVERIFY(m_panel->showingClips());
        QCOMPARE(listedPgrids(*m_panel), QStringList{otherClip});
        // Picking a book changes what is listed but not the count, which still covers the clips of
        // all three books.
        QCOMPARE(m_panel->count(), 3);

        // The first press goes back to the list of books, the second returns to clips, and these
        // are the selected book's, not those of the book picked last.
        QTest::mouseClick(m_panel->folderButton(), Qt::LeftButton);
        QTest::mouseClick(m_panel->folderButton(), Qt::LeftButton);
        QVERIFY(m_panel->showingClips());
        QCOMPARE(m_panel->isbn(), ClipsFixture::kListed);
        QCOMPARE(listed<ClipThumbWidget>(*m_panel).size(), 1);
    }

    // The cover's left square; a cover path leaving the book's folder shows nothing.
    void otherBookCover_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<bool>("shown");
        QTest::newRow("inside") << "images/cover.png" << true;
        QTest::newRow("outside") << "../../cover.png" << false;
        QTest::newRow("missing") << "images/none.png" << false;
    }
    void otherBookCover()
    {
        QFETCH(QString, cover);
        QFETCH(bool, shown);
        const QString isbn = QStringLiteral("9788800000606");
        pgr::Volume volume = ClipsFixture::addVolume(isbn, false, cover);
        const QDir home = pgr::ResourceManager().getPagoraCurrentUserHome();
        QVERIFY(home.mkpath(isbn + QStringLiteral("/images")));
        QVERIFY(ClipsFixture::picture(QSize(300, 100)).save(home.filePath(isbn + QStringLiteral("/images/cover.png"))));
        // From the book's folder, "../../cover.png" leads to this file, next to the user's home.
        // As it exists, the null cover of the "outside" row comes from the path being refused and
        // not from a missing file.
        QVERIFY(ClipsFixture::picture(QSize(300, 100)).save(home.filePath(QStringLiteral("../cover.png"))));
        makePanel();
        // The thumbnail lives on the stack with the panel as parent. It is destroyed at the end of
        // this function and leaves the panel's children then, before cleanup deletes the panel.
        OtherBookThumb thumb(volume, m_panel);
        thumb.showItem();
        QCOMPARE(!thumb.cover().isNull(), shown);
        if (shown) {
            QCOMPARE(thumb.cover().size(), QSize(120, 120));
            QCOMPARE(centre(thumb.cover()), QColor(Qt::red));
        }
    }

    void deletion_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("no") << QMessageBox::No;
        // Closing the box without choosing a button answers NoButton, which must count as a no:
        // the code below treats nothing but Yes as consent.
        QTest::newRow("escape") << QMessageBox::NoButton;
        QTest::newRow("yes") << QMessageBox::Yes;
    }
    void deletion()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        const bool yes = answer == QMessageBox::Yes;
        ClipsFixture::addClip(ClipsFixture::kListed);
        const QString pgrid = ClipsFixture::addClip(ClipsFixture::kListed).getPgrId();
        ClipsFixture::addClip(ClipsFixture::kOther);
        // An annotation made from the clip and the clip picture's pending upload.
        pgr::Annotation made;
        made.setPgrId(QUuid::createUuid().toString(QUuid::WithoutBraces));
        made.setAnnotationType(QStringLiteral("image"));
        made.setVolumeIsbn(ClipsFixture::kListed);
        // The annotation refers to the clip by carrying the clip's pgrid as its text, which is how
        // findByText finds it again below.
        made.setText(pgrid);
        QVERIFY(made.save());
        pgr::IntentResource upload;
        upload.setPgrid(pgrid);
        upload.setIntentToUpload(true);
        QVERIFY(upload.save());
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 3);

        pgr::test::ScriptedResponder answers;
        // The answer has to be queued before the click, since the click returns only after the
        // question has been answered.
        answers.answerNext(answer);
        QSignalSpy deleted(m_panel, &ClipsWidget::clipDeleted);
        ClipThumbWidget* thumb = listed<ClipThumbWidget>(*m_panel).at(1);
        QTest::mouseClick(thumb->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);

        QCOMPARE(answers.boxes.size(), 1);
        const MessageBoxRequest& box = answers.boxes.first();
        QCOMPARE(box.text, QStringLiteral("Sei sicuro di voler cancellare questo ritaglio?"));
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.labels.value(QMessageBox::Yes), QStringLiteral("Si"));
        // No is the default button, so pressing Enter at once deletes nothing.
        QCOMPARE(box.defaultButton, QMessageBox::No);
        QCOMPARE(box.styleSheet, QStringLiteral("color:#000000;"));
        QCOMPARE(box.iconPath, QStringLiteral(":/images/pagora_icon_72x72.png"));
        QCOMPARE(box.parent, static_cast<QWidget*>(thumb));

        QCOMPARE(deleted.size(), yes ? 1 : 0);
        const QList<pgr::Annotation> clip = pgr::Annotation().findByPgrId(pgrid);
        // Deletion marks the clip's record with "D" and keeps it, so findByPgrId still returns it.
        // The annotation made from the clip and the pending upload are no longer found.
        QCOMPARE(clip.first().getRecStatus(), yes ? QStringLiteral("D") : QStringLiteral("C"));
        QCOMPARE(pgr::Annotation().findByText(pgrid).size(), yes ? 0 : 1);
        QCOMPARE(pgr::IntentResource().findById(pgrid).size(), yes ? 0 : 1);
        // The picture stays.
        QVERIFY(QFile::exists(pgr::ResourceManager().getClipDir().filePath(pgrid + QStringLiteral(".png"))));
        if (!yes) {
            QCOMPARE(listed<ClipThumbWidget>(*m_panel).size(), 2);
            return;
        }
        QCOMPARE(deleted.first().first().toString(), pgrid);
        // Still listed until the refresh 50 ms later.
        QCOMPARE(listed<ClipThumbWidget>(*m_panel).size(), 2);
        // The stored count was 3, two in this book and one in the other. After the delayed refresh
        // one thumbnail is left here and the total is 2.
        QTRY_COMPARE(listed<ClipThumbWidget>(*m_panel).size(), 1);
        QCOMPARE(m_panel->count(), 2);
        QVERIFY(!listedPgrids(*m_panel).contains(pgrid));
    }

    // A refresh while the question is open only hides the asking thumbnail; it is
    // deleted once its handler is over.
    void refreshWhileQuestionOpen()
    {
        ClipsFixture::addClip(ClipsFixture::kListed);
        const QString pgrid = ClipsFixture::addClip(ClipsFixture::kListed).getPgrId();
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 2);
        // Held by a QPointer because the thumbnail is expected to die later in this test; the
        // pointer turns null at that moment.
        QPointer<ClipThumbWidget> thumb = listed<ClipThumbWidget>(*m_panel).at(1);
        QSignalSpy deleted(m_panel, &ClipsWidget::clipDeleted);
        {
            RefreshingResponder refreshing(m_panel);
            QTest::mouseClick(thumb->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        }
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(deleted.first().first().toString(), pgrid);
        QTRY_VERIFY(thumb.isNull());
        QTRY_COMPARE(listed<ClipThumbWidget>(*m_panel).size(), 1);
    }

    // The panel goes with its screen while a thumbnail's question is open: the
    // thumbnail's handler touches nothing of it afterwards, and the clip stays.
    void panelClosedDuringQuestion()
    {
        const QString pgrid = ClipsFixture::addClip(ClipsFixture::kListed).getPgrId();
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 1);
        QPointer<ClipThumbWidget> thumb = listed<ClipThumbWidget>(*m_panel).first();
        QPointer<ClipsWidget> panel = m_panel;
        {
            // The panel goes while the question is open, and the answer is "Si".
            pgr::test::ScriptedResponder closing;
            closing.answerNext(QMessageBox::Yes);
            // The panel's children die with it, so both the panel and the asking thumbnail are
            // gone when the answer Yes reaches the click handler. The clip must then keep its
            // status "C".
            closing.whileAsked = [p = QPointer(m_panel)](auto&) { delete p.data(); };
            QTest::mouseClick(thumb->findChild<QPushButton*>(QStringLiteral("deleteButton")), Qt::LeftButton);
        }
        // The deleted panel must not be reached through this pointer again. The screen is still
        // alive and is taken down by cleanup.
        m_panel = nullptr;
        QVERIFY(panel.isNull());
        QVERIFY(thumb.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(pgr::Annotation().findByPgrId(pgrid).first().getRecStatus(), QStringLiteral("C"));
    }

    // The panel goes with its screen while a clip's drag runs its own event loop:
    // neither the panel's drag nor the thumbnail touches it afterwards.
    void panelClosedDuringDrag()
    {
        ClipsFixture::addClip(ClipsFixture::kListed);
        makePanel();
        QCOMPARE(m_panel->refreshClips(), 1);
        QPointer<ClipThumbWidget> thumb = listed<ClipThumbWidget>(*m_panel).first();
        QPointer<ClipsWidget> panel = m_panel;
        // The nested loop stands in for the one a real drag runs: the panel is deleted while its
        // own signal is being emitted, so control returns into code whose panel and thumbnail no
        // longer exist.
        connect(m_panel, &ClipsWidget::startClipDrag, this, [panel] {
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                delete panel.data();
                loop.quit();
            });
            loop.exec();
        });
        QTest::mousePress(thumb, Qt::LeftButton);
        m_panel = nullptr;
        QVERIFY(panel.isNull());
        QVERIFY(thumb.isNull());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void dragData_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("mediaKind");
        QTest::addColumn<bool>("withPicture");
        QTest::newRow("image") << "clipping" << QString() << true;
        QTest::newRow("image without picture") << "clipping" << QString() << false;
        QTest::newRow("audio") << "mediaclipping"
                               << "audio" << true;
        QTest::newRow("video") << "mediaclipping"
                               << "video" << true;
    }
    void dragData()
    {
        QFETCH(QString, kind);
        QFETCH(QString, mediaKind);
        QFETCH(bool, withPicture);
        const pgr::Annotation clip =
            kind == QLatin1String("clipping")
                ? ClipsFixture::addClip(ClipsFixture::kListed, withPicture ? QSize(300, 200) : QSize())
                : ClipsFixture::addMediaClip(ClipsFixture::kListed, mediaKind, QStringLiteral("Clip"));
        makePanel(kind);
        QCOMPARE(m_panel->refreshClips(), 1);
        ClipThumbWidget* thumb = listed<ClipThumbWidget>(*m_panel).first();
        // A clip's picture comes once decoded, off the GUI thread; the press comes where
        // the thumbnail is now.
        QTRY_VERIFY(!withPicture || !thumb->pixmap().isNull());
        // The arrival of the picture may have posted layout events. They are delivered first, so
        // that the position read on the next line is the one the press will meet.
        QCoreApplication::sendPostedEvents();
        const QPoint centre(thumb->x() + thumb->width() / 2, thumb->y() + thumb->height() / 2);

        QSignalSpy started(m_panel, &ClipsWidget::startClipDrag);
        QSignalSpy stopped(m_panel, &ClipsWidget::stopClipDrag);
        QList<CaughtDrag> caught;
        // A failed check in this lambda leaves the lambda alone and not the test, which is why the
        // number of caught drags is checked again after the press.
        connect(m_panel, &ClipsWidget::startClipDrag, this, [this, &caught, &stopped] {
            QCOMPARE(stopped.size(), 0);
            // The drag is a child of the panel and exists when startClipDrag is emitted, so its
            // data can be read here without a real drop.
            auto* drag = m_panel->findChild<QDrag*>();
            QVERIFY(drag);
            caught.append({drag->mimeData()->formats(), {}});
            for (const QString& format : caught.last().formats)
                caught.last().bytes = drag->mimeData()->data(format);
        });
        QTest::mousePress(thumb, Qt::RightButton);

        QCOMPARE(started.size(), 1);
        QCOMPARE(caught.size(), 1);
        const QString mime = QLatin1String(kind == QLatin1String("clipping") ? "application/x-pagoraclipdata"
                                                                             : "application/x-pagoramediadata");
        QCOMPARE(caught.first().formats, QStringList{mime});
        // The stop signal may come after the press has returned. Once it has, the pending
        // deletions are run and the count checked again, so that the end of the drag is not
        // announced twice.
        QTRY_COMPARE(stopped.size(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(stopped.size(), 1);

        // The bytes, field by field.
        const QByteArray bytes = caught.first().bytes;
        // A streamed pixmap opens with a 32-bit marker, 0 for a null picture and 1 for a real one.
        // It fills bytes 0 to 3, so the PNG data starts at byte 4.
        QDataStream marker(bytes);
        qint32 hasPicture = -1;
        marker >> hasPicture;
        QCOMPARE(hasPicture, withPicture ? 1 : 0);
        if (withPicture)
            QCOMPARE(bytes.mid(4, 4), QByteArray("\x89PNG"));
        QDataStream stream(bytes);
        // Writer and reader must agree on the stream version and on the field order: picture,
        // point, pgrid, link, ref. Having reached the end with status Ok shows that no field is
        // missing or left over.
        stream.setVersion(QDataStream::Qt_5_15);
        QPixmap picture;
        QPoint point;
        QString pgrid, link, ref;
        stream >> picture >> point >> pgrid >> link >> ref;
        QCOMPARE(stream.status(), QDataStream::Ok);
        QVERIFY(stream.atEnd());
        QCOMPARE(point, centre);
        QCOMPARE(pgrid, clip.getPgrId());
        QCOMPARE(link, clip.getLink());
        QCOMPARE(ref, clip.getRef());
        // Strings: a big-endian byte length, then UTF-16 big-endian.
        QByteArray tail;
        QDataStream refBytes(&tail, QIODevice::WriteOnly);
        // A ref of three characters gives the length 6 and then three two-byte units, 10 bytes in
        // all. This holds for a ref that is not null, since QDataStream writes a null string with
        // a special length instead.
        refBytes << quint32(ref.size() * 2);
        for (QChar c : ref)
            refBytes << quint16(c.unicode());
        QVERIFY(bytes.endsWith(tail));

        if (!withPicture) {
            QVERIFY(picture.isNull());
        } else if (mediaKind == QLatin1String("audio")) {
            QCOMPARE(picture.toImage(), get2xPixmap(QStringLiteral(":/icons/cattura-audio.png")).toImage());
        } else {
            // A cut clip travels as its 120 x 120 square and a video as its 80 x 80 picture, in
            // both cases the same image the thumbnail shows.
            QCOMPARE(picture.size(), mediaKind.isEmpty() ? QSize(120, 120) : QSize(80, 80));
            QCOMPARE(picture.toImage(), thumb->pixmap().toImage());
        }
    }

    // A press on the panel's background starts nothing.
    void backgroundPress()
    {
        ClipsFixture::addClip(ClipsFixture::kListed);
        makePanel();
        m_panel->refreshClips();
        QSignalSpy started(m_panel, &ClipsWidget::startClipDrag);
        // At x 3 the press falls within the panel's 15 px side margin, where no thumbnail can lie.
        QTest::mousePress(m_panel, Qt::LeftButton, Qt::NoModifier, QPoint(3, 600));
        QCOMPARE(started.size(), 0);
    }

    void closeButton()
    {
        makePanel();
        m_panel->refreshClips();
        QCOMPARE(m_panel->closeButton()->pos().y(), 5);
        QTest::mouseClick(m_panel->closeButton(), Qt::LeftButton);
        // The button hides the panel and does not delete it, so the pointer can still be used
        // here.
        QVERIFY(m_panel->isHidden());
    }
};

QTEST_MAIN(TestClipsWidget)
#include "tst_clipswidget.moc"
