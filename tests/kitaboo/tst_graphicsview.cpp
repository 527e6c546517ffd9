// The graphics view under a Kitaboo page: mouse events go to the annotation layer
// first, the view handles and reports only what the layer declines, and only clips
// from the right bar may be dragged onto it.
#include "kitaboo/pagoragraphicsview.h"
#include "kitaboo/toolshandler.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// Stands in for the annotation layer: it notes each call by name and answers every mouse event
// with `consume`. TestGraphicsView hands it to a real view and sends events straight to the
// viewport through sendMouse() and sendDrag(). A test then compares three things: what the handler
// was given, which signals the view emitted and which drag events came back accepted. init() makes
// a new view and empties the recorder before each test and each data row.
class RecordingHandler : public ToolsHandler
{
public:
    // The answer to the four mouse calls: true takes the event, false leaves it to the view. The
    // drag calls return nothing, so it has no effect on them.
    bool consume = false;
    QStringList calls;
    // Whether each drag event was already accepted when it arrived.
    QList<bool> acceptedOnArrival;

    bool toolMouseMoveEvent(QMouseEvent*) override { return record("move"); }
    bool toolMousePressEvent(QMouseEvent*) override { return record("press"); }
    bool toolMouseReleaseEvent(QMouseEvent*) override { return record("release"); }
    bool toolMouseDoubleClickEvent(QMouseEvent*) override { return record("double"); }
    void toolDragEnterEvent(QDragEnterEvent* event) override { recordDrag("enter", event); }
    void toolDragMoveEvent(QDragMoveEvent* event) override { recordDrag("dragmove", event); }
    void toolDropEvent(QDropEvent* event) override { recordDrag("drop", event); }

private:
    bool record(const QString& call)
    {
        calls << call;
        return consume;
    }
    // QDropEvent is the base of the enter and move events, so one function serves all three. It
    // only reads the acceptance, so what sendDrag() returns is not the recorder's doing.
    void recordDrag(const QString& call, QDropEvent* event)
    {
        calls << call;
        acceptedOnArrival << event->isAccepted();
    }
};

void sendMouse(QWidget* viewport, QEvent::Type type, QPointF position)
{
    // As in Qt's own events, a move has no button that caused it, though the left one is held; a
    // release names the left button but no longer counts it among those held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, viewport->mapToGlobal(position), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
    // Delivered before the call returns, so an event on the stack is enough and a test can check
    // the result at once.
    QCoreApplication::sendEvent(viewport, &event);
}

// Sends a drag enter, move and drop carrying `data`; the acceptance of each.
QList<bool> sendDrag(QWidget* viewport, QMimeData* data)
{
    const QPoint at(40, 30);
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // Cleared before each event is sent, so that true can only come from its handling.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    move.setAccepted(false);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(viewport, &drop);
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

} // namespace

class TestGraphicsView : public QObject
{
    Q_OBJECT

private:
    // Declared before the view, and so destroyed after it: setScene() does not give the view
    // ownership.
    std::unique_ptr<QGraphicsScene> m_scene;
    std::unique_ptr<PagoraGraphicsView> m_view;
    // The view holds only its address, so tests set and read this one object directly.
    RecordingHandler m_handler;

    // Mouse and drag events of a scroll area arrive at its viewport, not at the view itself.
    QWidget* viewport() const { return m_view->viewport(); }

private Q_SLOTS:
    void init()
    {
        m_scene = std::make_unique<QGraphicsScene>(0, 0, 400, 300);
        m_view = std::make_unique<PagoraGraphicsView>();
        m_view->setScene(m_scene.get());
        m_view->resize(420, 320);
        m_view->setMouseHandler(&m_handler);
        m_view->show();
        // Comes after show(), so that anything recorded while the view was set up is dropped. It
        // is an assignment to the same object, so the pointer the view holds stays good, and
        // `consume` is false again.
        m_handler = RecordingHandler();
    }
    void cleanup()
    {
        // The view goes first, while the scene it shows still exists.
        m_view.reset();
        m_scene.reset();
    }

    void onlyClipsMayBeDropped_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<bool>("taken");
        QTest::newRow("text") << QStringList{"text/plain"} << false;
        QTest::newRow("files") << QStringList{"text/uri-list"} << false;
        QTest::newRow("picture clip") << QStringList{"application/x-pagoraclipdata"} << true;
        // Either of the two clip formats is enough alone.
        QTest::newRow("media clip only") << QStringList{"application/x-pagoramediadata"} << true;
        // Other formats carried along do not spoil a clip.
        QTest::newRow("clip with text") << QStringList{"text/plain", "application/x-pagoraclipdata"} << true;
    }
    void onlyClipsMayBeDropped()
    {
        QFETCH(QStringList, formats);
        QFETCH(bool, taken);
        QMimeData data;
        // The content is a mere "x": what decides is the name of the format.
        for (const QString& format : formats)
            data.setData(format, "x");
        const QList<bool> accepted = sendDrag(viewport(), &data);
        QCOMPARE(accepted, (QList<bool>{taken, taken, taken}));
        // For refused data the list is empty: the handler is not even called.
        QCOMPARE(m_handler.acceptedOnArrival, taken ? QList<bool>({true, true, true}) : QList<bool>());
        // The view accepts before the handler sees the event.
        QCOMPARE(m_handler.acceptedOnArrival, taken ? (QList<bool>{true, true, true}) : QList<bool>{});
    }

    void withoutAHandler()
    {
        m_view->setMouseHandler(nullptr);
        QMimeData data;
        data.setData("application/x-pagoraclipdata", "x");
        // The same clip is accepted in onlyClipsMayBeDropped(), so the refusal comes from the
        // missing handler.
        QCOMPARE(sendDrag(viewport(), &data), (QList<bool>{false, false, false}));
        QSignalSpy pressed(m_view.get(), &PagoraGraphicsView::mousePressed);
        QSignalSpy released(m_view.get(), &PagoraGraphicsView::mouseReleased);
        sendMouse(viewport(), QEvent::MouseButtonPress, {5, 6});
        sendMouse(viewport(), QEvent::MouseButtonRelease, {5, 6});
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(released.count(), 1);
        // The recorder still exists, so this shows that the view let go of it.
        QVERIFY(m_handler.calls.isEmpty());
    }

    void handlerConsumesOrDeclines_data()
    {
        QTest::addColumn<bool>("consume");
        QTest::newRow("consumed") << true;
        QTest::newRow("declined") << false;
    }
    void handlerConsumesOrDeclines()
    {
        QFETCH(bool, consume);
        m_handler.consume = consume;
        QSignalSpy pressed(m_view.get(), &PagoraGraphicsView::mousePressed);
        QSignalSpy released(m_view.get(), &PagoraGraphicsView::mouseReleased);
        sendMouse(viewport(), QEvent::MouseButtonPress, {10.6, 20.4});
        sendMouse(viewport(), QEvent::MouseMove, {12, 22});
        sendMouse(viewport(), QEvent::MouseButtonRelease, {14.5, 24.2});
        sendMouse(viewport(), QEvent::MouseButtonDblClick, {14, 24});
        // The same in both rows: the handler is asked about every event, whatever it answered
        // before.
        QCOMPARE(m_handler.calls, (QStringList{"press", "move", "release", "double"}));
        // Counted after the double click too, so a declined double click emits no second
        // mousePressed.
        QCOMPARE(pressed.count(), consume ? 0 : 1);
        QCOMPARE(released.count(), consume ? 0 : 1);
        if (!consume) {
            // Positions are reported rounded to whole pixels: 10.6, 20.4 gives 11, 20, and below
            // 14.5, 24.2 gives 15, 24.
            QCOMPARE(pressed.first().first().toPointF(), QPointF(11, 20));
            QCOMPARE(released.first().first().toPointF(), QPointF(15, 24));
        }
    }

    void pointingHandSkipsTheHandler()
    {
        // Set to take everything, so a press that still reaches the signal proves that the handler
        // was not asked.
        m_handler.consume = true;
        // The view goes by the viewport's cursor, so it is set there.
        viewport()->setCursor(Qt::PointingHandCursor);
        QSignalSpy pressed(m_view.get(), &PagoraGraphicsView::mousePressed);
        QSignalSpy released(m_view.get(), &PagoraGraphicsView::mouseReleased);
        sendMouse(viewport(), QEvent::MouseButtonPress, {30, 40});
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(pressed.first().first().toPointF(), QPointF(30, 40));
        QVERIFY(m_handler.calls.isEmpty());
        // No such test on release: the handler takes it.
        sendMouse(viewport(), QEvent::MouseButtonRelease, {30, 40});
        QCOMPARE(m_handler.calls, QStringList{"release"});
        // A press under this cursor can thus be reported without a matching release.
        QCOMPARE(released.count(), 0);
    }
};

QTEST_MAIN(TestGraphicsView)
#include "tst_graphicsview.moc"
