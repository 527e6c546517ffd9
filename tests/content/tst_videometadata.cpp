// The description of a media clip laid on a page.
#include "content/videometadata.h"
#include "tests/support/testsupport.h"

#include "userdata/annotation.h"

#include <QTest>

class TestVideoMetadata : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fromAnnotation()
    {
        pgr::test::TempUser user;
        QVERIFY(user.opened());
        // The media annotation below points to this clip: its text holds the clip's id, CLIP-1.
        // The clip has to be saved first, because the ISBN expected further down is set on the
        // clip alone, and the media annotation is never saved.
        pgr::Annotation clip;
        clip.setPgrId(QStringLiteral("CLIP-1"));
        clip.setAnnotationType(QStringLiteral("mediaclipping"));
        clip.setVolumeIsbn(QStringLiteral("9788800000017"));
        clip.setLink(QStringLiteral("clips/CLIP-1.mp4"));
        QVERIFY(clip.save());

        pgr::Annotation media;
        media.setPgrId(QStringLiteral("MEDIA-1"));
        media.setAnnotationType(QStringLiteral("media"));
        media.setText(QStringLiteral("CLIP-1"));
        media.setLink(QStringLiteral("clips/CLIP-1.mp4"));
        const VideoMetadata video = VideoMetadata::fromAnnotation(media);
        QCOMPARE(video.getIsbn(), QStringLiteral("9788800000017"));
        QCOMPARE(video.getPgrid(), QStringLiteral("MEDIA-1"));
        QVERIFY(video.isMediaClipping());
        QVERIFY(!video.isKitabooVideo());
        QCOMPARE(video.getVideoUrl(), QUrl::fromLocalFile(user.home() + QStringLiteral("/clips/CLIP-1.mp4")));

        // With a text that matches no saved clip, the lookup logs a critical message and leaves
        // the ISBN empty. The clipping flag and the id still hold, since MEDIA-1 comes from the
        // media annotation itself and not from the clip.
        media.setText(QStringLiteral("NO-CLIP"));
        QTest::ignoreMessage(QtCriticalMsg, "Not a valid Media Annotation \"NO-CLIP\"");
        const VideoMetadata orphan = VideoMetadata::fromAnnotation(media);
        QCOMPARE(orphan.getIsbn(), QString());
        QVERIFY(orphan.isMediaClipping());
        QCOMPARE(orphan.getPgrid(), QStringLiteral("MEDIA-1"));
    }
};

QTEST_GUILESS_MAIN(TestVideoMetadata)
#include "tst_videometadata.moc"
