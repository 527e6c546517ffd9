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
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Milliseconds until a line of standard output contains `marker`; -1 on failure. What
// the program wrote until then shows no engine's error.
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
    QByteArray errors;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        seen += process.readAllStandardOutput();
        errors += process.readAllStandardError();
        if (seen.contains(marker)) {
            elapsed = clock.elapsed();
            break;
        }
    }
    for (const QByteArray& line : bench::engineErrorLines(seen + '\n' + errors))
        bench::check(false, "%s says \"%s\"", qPrintable(QFileInfo(program).fileName()), line.constData());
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
    QList<qint64> program, reference;
    for (int i = 0; i < rounds; ++i) {
        const qint64 p =
            timeToLine(QStringLiteral(PGR_PROGRAM), {QStringLiteral("-V")}, "Bookshelf: first frame rendered");
        const qint64 r = timeToLine(QStringLiteral(PGR_REFERENCE), {}, "first frame rendered");
        if (p < 0 || r < 0)
            return bench::fail("round %d: no first frame (program %lld, reference %lld)", i, p, r);
        program << p;
        reference << r;
        bench::print("round %d: program %lld ms, reference %lld ms\n", i, p, r);
    }
    const double mp = median(program), mr = median(reference);
    bench::print("median start to the bookshelf's first frame: %g ms\n", mp);
    bench::print("median start of the minimal QQuickWidget program: %g ms\n", mr);
    bench::print("ratio: %.2f (aim: under 1000 ms)\n", mp / mr);
    bench::figure("start to the bookshelf's first frame (ref: minimal QQuickWidget program)", mp, mr,
                  bench::below(1000));
    return bench::finish();
}
