// Annotation events: which listener operation each annotation type and style
// reports, with which arguments, and how runs of one action count once.

#include "analytics/annotationeventhelper.h"
#include "events/ieventlistener.h"
#include "foundation/globals.h"
#include "library/chaptergroup.h"
#include "userdata/annotation.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// Turns a flag into a string so that it can go into the multi-string form of QString::arg() along
// with the other text arguments, and so that the expected lines read "true" or "false".
QString b(bool flag)
{
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}

// Records each call as one line: the operation and its arguments.
class RecordingListener : public analytics::IEventListener
{
public:
    // One line per delivered call, in order of delivery. The tests compare the list as a whole or
    // by its size, so a surplus call fails them just as a lost one does.
    QStringList calls;

    void inkAnnotation(const QString& isbn, const ChapterEventInfo& chapter, const QString& color, double opacity,
                       int lineWidth, bool dashed, bool onDashboard) override
    {
        // Each arg() fills the lowest place markers still left, so the order of the chained calls
        // must follow the numbers in the format. An empty chapter id leaves two spaces in a row,
        // as in "ink 978  ff0000 1 1 false true".
        calls << QStringLiteral("ink %1 %2 %3 %4 %5 %6 %7")
                     .arg(isbn, chapter.getChapterPgrId(), color)
                     .arg(opacity)
                     .arg(lineWidth)
                     .arg(b(dashed), b(onDashboard));
    }
    void shapeAnnotation(const QString& isbn, const ChapterEventInfo&, const QString& shapeType, const QString& color,
                         double opacity, float rotation, bool onDashboard) override
    {
        // The chapter is not recorded here; among these operations only ink and erase write its id
        // into the line.
        calls << QStringLiteral("shape %1 %2 %3 %4 %5 %6")
                     .arg(isbn, shapeType, color)
                     .arg(opacity)
                     .arg(rotation)
                     .arg(b(onDashboard));
    }
    void arrowAnnotation(const QString& isbn, const ChapterEventInfo&, const QString& color, double opacity,
                         const QString& arrowType, bool dashed, bool onDashboard) override
    {
        calls << QStringLiteral("arrow %1 %2 %3 %4 %5 %6").arg(isbn, color).arg(opacity).arg(arrowType, b(dashed), b(onDashboard));
    }
    void eraseAnnotations(const QString& isbn, const ChapterEventInfo& chapter, int count) override
    {
        // The count comes last, so three erased annotations in chapter "unit-1" without an ISBN
        // give "erase  unit-1 3".
        calls << QStringLiteral("erase %1 %2 %3").arg(isbn, chapter.getChapterPgrId()).arg(count);
    }
    void clipAnnotation(const QString& isbn, const ChapterEventInfo&) override { calls << "clip " + isbn; }
    void imageAnnotation(const QString& isbn, const ChapterEventInfo&, bool onDashboard) override
    {
        calls << QStringLiteral("image %1 %2").arg(isbn, b(onDashboard));
    }
    void mediaClipAnnotation(const QString& isbn, const ChapterEventInfo&, const QString& mediaType) override
    {
        calls << QStringLiteral("mediaclip %1 %2").arg(isbn, mediaType);
    }
    void mediaAnnotation(const QString& isbn, const ChapterEventInfo&, const QString& mediaType,
                         bool onDashboard) override
    {
        calls << QStringLiteral("media %1 %2 %3").arg(isbn, mediaType, b(onDashboard));
    }
    void textAreaAnnotation(const QString& isbn, const ChapterEventInfo&, const QString& page, const QString& label,
                            bool onDashboard) override
    {
        calls << QStringLiteral("textarea %1 %2 %3 %4").arg(isbn, page, label, b(onDashboard));
    }
    void noteAnnotation(const QString& isbn, const ChapterEventInfo&, const QString& page, const QString& label,
                        bool onDashboard) override
    {
        calls << QStringLiteral("note %1 %2 %3 %4").arg(isbn, page, label, b(onDashboard));
    }
    void linkAnnotation(const QString& isbn, const ChapterEventInfo&, bool onDashboard) override
    {
        calls << QStringLiteral("link %1 %2").arg(isbn, b(onDashboard));
    }
};

// "type[/line type[/fill]]"
pgr::Annotation annotationOf(const QString& spec)
{
    // value() gives an empty string for a part that is not there. "pen" therefore leaves line type
    // and fill empty, while "box//50" has an empty line type and the fill "50".
    const QStringList parts = spec.split(QLatin1Char('/'));
    pgr::Annotation annotation;
    annotation.setAnnotationType(parts.value(0));
    annotation.setLineType(parts.value(1));
    annotation.setFill(parts.value(2));
    annotation.setVolumeIsbn(QStringLiteral("978"));
    annotation.setColor(QStringLiteral("ff0000"));
    // The row "note of an unknown unit" depends on this id: its expected label is "dashboard:978",
    // made with the ISBN and not with the unit's name.
    annotation.setUnitPgrId(QStringLiteral("unknown-unit:Unità"));
    // For a media clipping the second part of the spec serves as the reference too:
    // "mediaclipping/audio" gets the reference "audio", which is the media type its row expects.
    // The other types get "page-1", the page that notes and text areas report.
    annotation.setRef(parts.value(0) == QLatin1String("mediaclipping") ? parts.value(1) : QStringLiteral("page-1"));
    // An angle other than zero lets the shape rows show that the rotation reaches the listener: it
    // is the 30 in "shape 978 rect ff0000 0.5 30 true".
    annotation.setAngle(30);
    return annotation;
}

} // namespace

class TestAnnotationEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. The helper remembers the previous tool
    // between calls, so without the reset a row that starts with the tool of the row before would
    // count as the same run and report nothing.
    void init()
    {
        m_listener.calls.clear();
        Globals::dvdMode = false;
        Globals::setupEventListener(&m_listener);
        annotationEventHelper::resetPreviousTool();
    }
    void cleanup()
    {
        // Takes back the pointer to m_listener, which is a member of this object and must not stay
        // published once the object is gone.
        Globals::setupEventListener(nullptr);
        Globals::dvdMode = false;
    }

    void eventOfEachType_data()
    {
        // "annotation" is a spec for annotationOf(); "call" is the full line expected from the
        // listener, where an empty one means that no call may come.
        QTest::addColumn<QString>("annotation");
        QTest::addColumn<QString>("call");
        // No library here: every annotation lies on no known page (a dashboard one).
        QTest::newRow("pen") << "pen" << "ink 978  ff0000 1 1 false true";
        QTest::newRow("dashed pen") << "pen/dashed" << "ink 978  ff0000 1 1 true true";
        // Highlighter, line and an arrow without heads are all reported as ink with opacity 0.5,
        // while the pen has 1.
        QTest::newRow("hiliter") << "hiliter" << "ink 978  ff0000 0.5 1 false true";
        QTest::newRow("line") << "line" << "ink 978  ff0000 0.5 1 false true";
        QTest::newRow("arrow without heads") << "arrow/none" << "ink 978  ff0000 0.5 1 false true";
        // The line type decides how an arrow is reported: "both" becomes "twoway", "end" becomes
        // "oneway", and "none" in the row above is no arrow operation at all.
        QTest::newRow("arrow, both heads") << "arrow/both" << "arrow 978 ff0000 1 twoway false true";
        QTest::newRow("arrow, one head") << "arrow/end" << "arrow 978 ff0000 1 oneway false true";
        // The fill sets the opacity, but not as a plain percentage: 50 expects 0.5 and 100 expects
        // 1, while 75 expects 0.2.
        QTest::newRow("box, fill 50") << "box//50" << "shape 978 rect ff0000 0.5 30 true";
        QTest::newRow("box, fill 100") << "box//100" << "shape 978 rect ff0000 1 30 true";
        QTest::newRow("circle, fill 75") << "circle//75" << "shape 978 oval ff0000 0.2 30 true";
        QTest::newRow("note of an unknown unit") << "note" << "note 978 page-1 dashboard:978 true";
        QTest::newRow("text area") << "textarea" << "textarea 978 page-1 dashboard:978 true";
        QTest::newRow("link") << "linker" << "link 978 true";
        QTest::newRow("image") << "image" << "image 978 true";
        QTest::newRow("video") << "media" << "media 978 video true";
        QTest::newRow("audio") << "audio" << "media 978 audio true";
        QTest::newRow("clipping") << "clipping" << "clip 978";
        QTest::newRow("audio clip") << "mediaclipping/audio" << "mediaclip 978 audio";
        QTest::newRow("video clip") << "mediaclipping/video" << "mediaclip 978 video";
        // Nothing is reported for this type, yet the test still expects it to be remembered as the
        // previous tool.
        QTest::newRow("unknown type") << "stamp" << "";
    }
    void eventOfEachType()
    {
        QFETCH(QString, annotation);
        QFETCH(QString, call);
        const pgr::Annotation made = annotationOf(annotation);
        annotationEventHelper::annotationCreated(made, ChapterEventInfo());
        // Queued to the listener: nothing runs before the loop turns.
        QVERIFY(m_listener.calls.isEmpty());
        // Delivers the queued calls at once, without an event loop running.
        QCoreApplication::sendPostedEvents();
        // An empty expectation has to become an empty list; a list holding one empty string would
        // not equal it.
        QCOMPARE(m_listener.calls, call.isEmpty() ? QStringList() : QStringList{call});
        QCOMPARE(annotationEventHelper::getPreviousTool(), made.getAnnotationType());
    }

    void runsCountOnce_data()
    {
        // "erase" and "page" are commands to the loop in the test; the other words are annotation
        // types. "reported" holds just the operation names.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("reported");
        QTest::newRow("pen, pen, pen") << QStringList{"pen", "pen", "pen"} << QStringList{"ink"};
        QTest::newRow("pen, eraser, pen") << QStringList{"pen", "erase", "pen"} << QStringList{"ink", "erase", "ink"};
        QTest::newRow("pen, page turn, pen") << QStringList{"pen", "page", "pen"} << QStringList{"ink", "ink"};
        // Both types are reported as ink, yet two calls are expected: a run ends when the
        // annotation type changes, even if the operation stays the same.
        QTest::newRow("line after pen") << QStringList{"pen", "line"} << QStringList{"ink", "ink"};
        QTest::newRow("box, box, circle") << QStringList{"box", "box", "circle"} << QStringList{"shape", "shape"};
        QTest::newRow("eraser twice") << QStringList{"erase", "erase"} << QStringList{"erase"};
        QTest::newRow("eraser, page turn, eraser") << QStringList{"erase", "page", "erase"}
                                                   << QStringList{"erase", "erase"};
    }
    void runsCountOnce()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, reported);
        for (const QString& action : actions) {
            if (action == QLatin1String("erase"))
                annotationEventHelper::eraseAnnotations({}, ChapterEventInfo(), QStringLiteral("eraser"));
            else if (action == QLatin1String("page"))
                annotationEventHelper::resetPreviousTool();
            else
                annotationEventHelper::annotationCreated(annotationOf(action), ChapterEventInfo());
        }
        // Delivery waits until the last action is done, so the order of the recorded calls is the
        // order in which they were queued.
        QCoreApplication::sendPostedEvents();
        QStringList names;
        // Keeps the first word of each line, the operation; the arguments are checked by
        // eventOfEachType().
        for (const QString& call : std::as_const(m_listener.calls))
            names << call.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(names, reported);
    }

    void eraserCounts()
    {
        const ChapterEventInfo chapter(QStringLiteral("Unità 1"), QString(), QStringLiteral("unit-1"));
        // An empty list still counts as one erasure, as the first expected line shows. The reset
        // that follows is needed because a second use of the eraser would otherwise belong to the
        // same run and go unreported.
        annotationEventHelper::eraseAnnotations({}, chapter, QStringLiteral("eraser"));
        annotationEventHelper::resetPreviousTool();
        annotationEventHelper::eraseAnnotations({QVariant(1), QVariant(2), QVariant(3)}, chapter,
                                                QStringLiteral("eraser"));
        QCoreApplication::sendPostedEvents();
        // No book open: no ISBN.
        QCOMPARE(m_listener.calls, QStringList({"erase  unit-1 1", "erase  unit-1 3"}));
        QCOMPARE(annotationEventHelper::getPreviousTool(), QStringLiteral("eraser"));
    }

    void nothingWithoutAnalytics()
    {
        annotationEventHelper::annotationCreated(annotationOf("pen"), ChapterEventInfo());
        QCoreApplication::sendPostedEvents();
        // The starting point for the rest of the test: one call recorded and "pen" as the previous
        // tool.
        QCOMPARE(m_listener.calls.size(), 1);
        // The disc edition reports nothing and keeps the previous tool.
        Globals::dvdMode = true;
        // A box and not another pen, since a repeated pen would be dropped as part of a run and
        // prove nothing about the mode.
        annotationEventHelper::annotationCreated(annotationOf("box"), ChapterEventInfo());
        annotationEventHelper::eraseAnnotations({}, ChapterEventInfo(), QStringLiteral("eraser"));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(m_listener.calls.size(), 1);
        QCOMPARE(annotationEventHelper::getPreviousTool(), QStringLiteral("pen"));
        // No listener published: likewise.
        Globals::dvdMode = false;
        Globals::setupEventListener(nullptr);
        // With no listener there is nothing to record, so the unchanged previous tool is what
        // shows that the call had no effect.
        annotationEventHelper::annotationCreated(annotationOf("box"), ChapterEventInfo());
        QCOMPARE(annotationEventHelper::getPreviousTool(), QStringLiteral("pen"));
    }

private:
    RecordingListener m_listener;
};

QTEST_GUILESS_MAIN(TestAnnotationEvents)
#include "tst_annotationevents.moc"
