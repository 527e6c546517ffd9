// Start-up time: from starting the process to the bookshelf's first rendered frame
// (the program's info line, with -V, offscreen, on a new data root each time),
// beside a minimal Widgets program with one QQuickWidget started alike. The two
// alternate; the medians and their ratio are printed.
//
//     bench_startup [rounds]

#include "benchstats.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

// Milliseconds until a line of standard output contains `marker`; -1 on failure.
qint64 timeToLine(const QString& program, const QStringList& arguments, const QByteArray& marker)
{
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const QString folder = root.filePath(QLatin1String(name));
        QDir().mkpath(folder);
        env.insert(QLatin1String(name), folder);
    }
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The web engine refuses to start as root with its sandbox.
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray seen;
    qint64 elapsed = -1;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
        if (seen.contains(marker)) {
            elapsed = clock.elapsed();
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return elapsed;
}

double median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTextStream out(stdout);
    QList<qint64> program, reference;
    for (int i = 0; i < rounds; ++i) {
        const qint64 p =
            timeToLine(QStringLiteral(PGR_PROGRAM), {QStringLiteral("-V")}, "Bookshelf: first frame rendered");
        const qint64 r = timeToLine(QStringLiteral(PGR_REFERENCE), {}, "first frame rendered");
        if (p < 0 || r < 0) {
            out << "round " << i << ": no first frame (program " << p << ", reference " << r << ")\n";
            return 1;
        }
        program << p;
        reference << r;
        out << "round " << i << ": program " << p << " ms, reference " << r << " ms\n";
        out.flush();
    }
    const double mp = median(program), mr = median(reference);
    out << "median start to the bookshelf's first frame: " << mp << " ms\n";
    out << "median start of the minimal QQuickWidget program: " << mr << " ms\n";
    out << "ratio: " << QString::number(mp / mr, 'f', 2) << " (aim: under 1000 ms)\n";
    out.flush();
    bench::figure("start to the bookshelf's first frame (ref: minimal QQuickWidget program)", mp, mr,
                  bench::below(1000));
    return 0;
}
