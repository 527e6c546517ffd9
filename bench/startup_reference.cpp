// The reference of bench_startup: a minimal Widgets program with one QQuickWidget,
// started like the program, that prints one line when its first frame is rendered.

#include <QApplication>
#include <QFile>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQuickWidget view;
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    bool first = true;
    QObject::connect(view.quickWindow(), &QQuickWindow::afterRendering, &view, [&first] {
        if (!first)
            return;
        first = false;
        QTimer::singleShot(0, [] {
            std::printf("first frame rendered\n");
            std::fflush(stdout);
        });
    });
    QTemporaryDir dir;
    QFile scene(dir.filePath(QStringLiteral("scene.qml")));
    if (!scene.open(QIODevice::WriteOnly))
        return 1;
    scene.write("import QtQuick\nRectangle { color: \"#F2F2F2\"; Text { text: \"PagoraX\" } }\n");
    scene.close();
    view.setSource(QUrl::fromLocalFile(scene.fileName()));
    view.resize(1024, 700);
    view.show();
    return app.exec();
}
