// Speed and memory of a unit download: a mixed archive (many small texts, a few
// big random files) served from the stand-in server on loopback is downloaded
// and unpacked by pgr::UnitResourceSync, and, in the same run, by a plain
// QNetworkAccessManager-to-file download followed by QuaZip's own extraction
// (and by curl + unzip when both are installed). Each variant runs in a child
// process of its own that reports its time and its peak memory.
//
// Usage: bench_unitdownload [runs] [sizes in MB...]     (default: 3 50 200)

#include "account/apiv5manager.h"
#include "account/session.h"
#include "benchstats.h"
#include "catalog/unit.h"
#include "catalog/unitresource.h"
#include "catalog/volume.h"
#include "sync/unitresourcesync.h"
#include "tests/support/standinapi.h"
#include "tests/support/standinbooks.h"
#include "tests/support/standinserver.h"
#include "tests/support/testsupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// The ISBN, the archive name and the unit folder u1 tie the parts together. The server registers
// the archive under the first two, runSync saves its records with them, and the URL of the other
// variants is built from them. Changing one means changing the entry paths in writeArchive as
// well.
const QString kIsbn = QStringLiteral("9788800000001");
const QString kArchive = QStringLiteral("u1/base.zip");

// Peak resident memory of this process, in KiB.
qint64 peakKiB()
{
    // VmHWM is the kernel's high-water mark for the whole life of the process, so it can be read
    // after the work is over. Where /proc is absent the result is -1.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line such as "VmHWM:   61440 kB" loses its six-character label, then its padding, and
        // the first word left is 61440.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// What a folder holds, or an archive unpacks to: its files, their bytes, and a digest
// of every file's path and bytes.
struct Contents
{
    qint64 files = 0;
    qint64 bytes = 0;
    // Lower-case hex, so it can travel as one word on the child's output line.
    QByteArray digest;
};

// The digest of files by their paths (relative to the unpacked folder) and the hashes
// of their bytes.
QByteArray digestOf(const QMap<QString, QByteArray>& hashes)
{
    // QMap walks its keys in sorted order, so the digest depends neither on the order the files
    // were archived in nor on the order a folder walk finds them. A renamed or moved file changes
    // it as much as a changed byte does.
    QCryptographicHash all(QCryptographicHash::Sha1);
    for (auto it = hashes.cbegin(); it != hashes.cend(); ++it) {
        all.addData(it.key().toUtf8());
        all.addData(it.value());
    }
    return all.result().toHex();
}

// A unit archive of about `megabytes`: a tenth in small deflated texts, the rest
// in stored random files of 8 MB, below the unit folder as the current layout has it;
// `*written`, what it unpacks to.
bool writeArchive(const QString& path, int megabytes, Contents* written)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    const QByteArray line = "Il capitolo spiega la fotosintesi clorofilliana con esempi e domande.\n";
    // For 50 MB this is 5242880 bytes. The 70-byte line repeated past 6000 gives texts of 6020
    // bytes, and the loop writes whole texts until the target is reached: 871 files, 5243420
    // bytes, slightly over the tenth.
    const qint64 textBytes = qint64(megabytes) * 1024 * 1024 / 10;
    QByteArray text;
    while (text.size() < 6000)
        text += line;
    QMap<QString, QByteArray> hashes;
    for (qint64 done = 0, n = 0; done < textBytes; done += text.size(), ++n) {
        QuaZipFile out(&zip);
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("u1/text/t%1.xml").arg(n))))
            return false;
        out.write(text);
        // An archive takes one open entry at a time, so each is closed before the next one is
        // opened.
        out.close();
        ++written->files;
        written->bytes += text.size();
        hashes.insert(QStringLiteral("u1/text/t%1.xml").arg(n),
                      QCryptographicHash::hash(text, QCryptographicHash::Sha1));
    }
    // Counted from the target for the texts, not from what they really took. For 50 MB it is
    // 47185920 bytes: five files of 8388608 and a sixth of 5242880.
    const qint64 bigBytes = qint64(megabytes) * 1024 * 1024 - textBytes;
    const qint64 chunk = 8 * 1024 * 1024;
    QByteArray random(chunk, Qt::Uninitialized);
    for (qint64 done = 0, n = 0; done < bigBytes; done += chunk, ++n) {
        // Refilled for each file, so no two hold the same bytes. The chunk divides evenly by four,
        // which leaves no byte of the buffer unset.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        QuaZipFile out(&zip);
        // The last 0 is the compression method, stored: random bytes would not shrink, and
        // deflating them would only cost time.
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("u1/media/m%1.bin").arg(n)), nullptr, 0, 0))
            return false;
        const QByteArray bytes = random.left(std::min(chunk, bigBytes - done));
        out.write(bytes);
        out.close();
        ++written->files;
        written->bytes += bytes.size();
        hashes.insert(QStringLiteral("u1/media/m%1.bin").arg(n),
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
    }
    // Taken from the bytes handed to the archive, not read back from it, so the comparison in main
    // also covers the writing of the archive.
    written->digest = digestOf(hashes);
    // Closing writes the central directory, without which the archive cannot be opened; the error
    // is therefore asked for afterwards.
    zip.close();
    return zip.getZipError() == 0;
}

// The files below `folder`, their bytes and their digest (see Contents), as "<files>
// <bytes> <digest>". Read a piece at a time: the peak memory is the download's.
QByteArray folderContents(const QString& folder)
{
    qint64 bytes = 0;
    QMap<QString, QByteArray> hashes;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // One word in place of three leaves the child's output line short of five words, and
        // child() then reports the variant as failed.
        if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
            return "unreadable";
        bytes += file.size();
        // The relative path has to come out as in the archive, for example u1/text/t0.xml, or the
        // digests differ although the bytes agree.
        hashes.insert(QDir(folder).relativeFilePath(file.fileName()), hash.result());
    }
    return QByteArray::number(hashes.size()) + ' ' + QByteArray::number(bytes) + ' ' + digestOf(hashes);
}

// Child: the program's own unit download, into a private user folder.
int runSync(const QUrl& server, qint64 size)
{
    pgr::test::TempUser user;
    ApiSettings settings;
    settings.mainRoot = server;
    settings.fastRoot = server;
    settings.pingUrl = server.resolved(QUrl(QStringLiteral("ping")));
    ApiV5Manager api(settings);
    // The same T that the other two variants send as their bearer token.
    api.session()->setID(QStringLiteral("T"));

    // The records the download works from: a volume, its unit u1 and one resource, whose archive
    // name is the one main gave to the server.
    pgr::Volume volume;
    volume.setIsbn(kIsbn);
    volume.setBook(QStringLiteral("1"));
    volume.setBookFormat(QStringLiteral("pagora"));
    volume.setVersion(3.0);
    volume.save();
    pgr::Unit unit;
    unit.setPgrid(QStringLiteral("u1"));
    unit.setName(QStringLiteral("u1"));
    unit.setDirName(QStringLiteral("u1"));
    volume.addUnit(unit);
    pgr::UnitResource resource;
    resource.setVolumeIsbn(kIsbn);
    resource.setUnitId(unit.getId());
    resource.setName(QStringLiteral("base"));
    resource.setArchiveFileName(kArchive);
    resource.setSize(size);
    resource.setEnabled(true);
    resource.save();

    pgr::UnitResourceSync sync(resource);
    QEventLoop loop;
    QString error;
    QObject::connect(&sync, &pgr::UnitResourceSync::unitResourceSyncFinished, &loop, &QEventLoop::quit);
    QObject::connect(&sync, &pgr::UnitResourceSync::unitResourceSyncFinishedWithErrors, &loop,
                     [&](int, int, QString, QString text) {
                         error = text;
                         loop.quit();
                     });
    // Started after the records are saved, so that only the download and the unpacking are timed.
    QElapsedTimer timer;
    timer.start();
    sync.startDownload();
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!error.isEmpty()) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(error));
        return 1;
    }
    const QString book = user.home() + QLatin1Char('/') + kIsbn;
    // Read in a statement of its own, before folderContents: the order in which printf's arguments
    // are evaluated is not fixed, and the hashing must not add to the peak.
    const qint64 peak = peakKiB();
    std::printf("%.1f %lld %s\n", ms, peak, folderContents(book).constData());
    return 0;
}

// Child: a plain download to a file, then QuaZip's extraction.
int runReference(const QUrl& url)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("base.zip"));
    QNetworkAccessManager manager;
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    QElapsedTimer timer;
    timer.start();
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer T");
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    // Writing each piece as it arrives keeps the archive from piling up in memory, which would
    // spoil the peak this variant is the yardstick for.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Picks up what may still be unread when the reply finishes. The close after it flushes the
    // file before QuaZip opens the archive by its path.
    file.write(reply->readAll());
    file.close();
    if (reply->error() != QNetworkReply::NoError) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(reply->errorString()));
        return 1;
    }
    const QStringList files = JlCompress::extractDir(archive, dir.filePath(QStringLiteral("book")));
    QFile::remove(archive);
    const double ms = timer.nsecsElapsed() / 1e6;
    const qint64 peak = peakKiB();
    std::printf("%.1f %lld %s\n", ms, peak, folderContents(dir.filePath(QStringLiteral("book"))).constData());
    return 0;
}

// Child: curl, then unzip; the peak is the largest of the two tools'.
int runTools(const QUrl& url)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("base.zip"));
    QElapsedTimer timer;
    timer.start();
    // The -f option turns an HTTP error into a non-zero exit code; without it the error page would
    // be saved as the archive.
    if (QProcess::execute(QStringLiteral("curl"),
                          {QStringLiteral("-sf"), QStringLiteral("-H"), QStringLiteral("Authorization: Bearer T"),
                           QStringLiteral("-o"), archive, url.toString()}) != 0)
        return 1;
    // The tools share this process's standard output, which the parent parses, so -q keeps the
    // file list out of it. With -o unzip never stops to ask about overwriting.
    if (QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-qo"), archive, QStringLiteral("-d"),
                                                    dir.filePath(QStringLiteral("book"))}) != 0)
        return 1;
    QFile::remove(archive);
    const double ms = timer.nsecsElapsed() / 1e6;
    rusage usage{};
    // For children that have been waited for, ru_maxrss is the largest single one, not their sum.
    // Linux gives it in KiB, the unit of peakKiB.
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("%.1f %ld %s\n", ms, usage.ru_maxrss, folderContents(dir.filePath(QStringLiteral("book"))).constData());
    return 0;
}

// What one child reported. A negative ms means the variant failed, and main tests only that.
struct Figure
{
    double ms = -1;
    qint64 peak = -1;
    Contents unpacked;
};

// Runs one variant in a child process while this process serves the archive.
Figure child(const QString& variant, const QUrl& server, qint64 size)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--child"), variant, server.toString(), QString::number(size)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An event loop instead of a blocking wait: this process has to go on handling events while
    // the child downloads from it.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    // A 50 MB archive gives a line such as "812.4 61440 877 52429340 <digest>": ms, peak in KiB,
    // files, bytes, digest.
    const QStringList parts = QString::fromUtf8(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    Figure figure;
    if (process.exitCode() == 0 && parts.size() == 5) {
        figure.ms = parts.at(0).toDouble();
        figure.peak = parts.at(1).toLongLong();
        figure.unpacked = {parts.at(2).toLongLong(), parts.at(3).toLongLong(), parts.at(4).toLatin1()};
    }
    return figure;
}

// The list is taken by value, so sorting leaves the caller's runs in order. An even count gives
// the upper of the two middle values: 10, 20, 30, 40 gives 30. An empty list gives -1.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

// The program plays both roles. Called with --child it runs one variant, prints its line and
// exits; otherwise it builds and serves the archives, starts itself once per variant and run, and
// compares the results.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::watchLog();
    const QStringList args = app.arguments();
    // The five arguments are those child() sets: program, --child, variant, server root, archive
    // size. The two places must change together.
    if (args.size() == 5 && args.at(1) == QLatin1String("--child")) {
        const QUrl server(args.at(3));
        const QUrl resource = server.resolved(QUrl(QStringLiteral("api/v5/books/%1/resource/%2").arg(kIsbn, kArchive)));
        int code = 0;
        if (args.at(2) == QLatin1String("sync"))
            code = runSync(server, args.at(4).toLongLong());
        else if (args.at(2) == QLatin1String("reference"))
            code = runReference(resource);
        else
            code = runTools(resource);
        // An engine's error in the child fails its variant.
        return code != 0 ? code : bench::wrongAnswers() > 0 ? 1 : 0;
    }

    // Text that is not a number converts to 0 and so becomes one run.
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 3;
    QList<int> sizes;
    for (int i = 2; i < args.size(); ++i)
        sizes << args.at(i).toInt();
    if (sizes.isEmpty())
        sizes = {50, 200};
    const bool tools = !QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty() &&
                       !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();

    bench::print("unit download + unpack, median of %d runs (ms), peak memory of the child (MiB)\n", runs);
    bench::print("%6s  %-28s %10s %8s %8s %8s\n", "size", "variant", "ms", "ratio", "peak", "files");
    for (int megabytes : sizes) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("base.zip"));
        Contents archived;
        if (!writeArchive(path, megabytes, &archived))
            return bench::fail("cannot write the archive");
        // The whole archive is held in memory here, which does not touch the figures: each child
        // measures its own process or its own tools.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        file.close();

        pgr::test::StandInServer server;
        pgr::test::installApiRoutes(server);
        pgr::test::StandInBooks books(server);
        books.addFile(kIsbn, kArchive, bytes);
        const QUrl root = server.url(QStringLiteral("/"));

        QStringList variants{QStringLiteral("reference"), QStringLiteral("sync")};
        if (tools)
            variants << QStringLiteral("tools");
        QMap<QString, QList<double>> times;
        QMap<QString, qint64> peaks;
        // The variants take turns within each run, so a slow spell of the machine falls on all of
        // them rather than on one.
        for (int run = 0; run < runs; ++run) {
            for (const QString& variant : variants) {
                // The size passed is that of the zip file, not of what it unpacks to; runSync
                // stores it in the resource record.
                const Figure figure = child(variant, root, bytes.size());
                // A failed child ends the benchmark, whereas wrong contents are only recorded by
                // the check below and the runs go on.
                if (figure.ms < 0)
                    return bench::fail("%s failed", qPrintable(variant));
                // Every file of the archive unpacked whole, byte for byte.
                bench::check(figure.unpacked.files == archived.files && figure.unpacked.bytes == archived.bytes &&
                                 figure.unpacked.digest == archived.digest,
                             "%s unpacked %lld files of %lld bytes (digest %s), not the archive's %lld of %lld (%s)",
                             qPrintable(variant), figure.unpacked.files, figure.unpacked.bytes,
                             figure.unpacked.digest.constData(), archived.files, archived.bytes,
                             archived.digest.constData());
                times[variant] << figure.ms;
                // Peaks keep the worst run while times use the median. A peak that could not be
                // read, -1, counts as 0.
                peaks[variant] = std::max(peaks.value(variant, 0), figure.peak);
            }
        }
        const double reference = median(times.value(QStringLiteral("reference")));
        const QMap<QString, const char*> labels{{QStringLiteral("reference"), "QNAM to file + QuaZip"},
                                                {QStringLiteral("sync"), "pgr::UnitResourceSync"},
                                                {QStringLiteral("tools"), "curl + unzip"}};
        for (const QString& variant : variants) {
            const double ms = median(times.value(variant));
            // The ratio is to the reference's median, so 1500 ms against 1000 ms prints 1.50 and
            // the reference's own row 1.00. The file count is the archive's, the same in each row.
            bench::print("%4d MB  %-28s %10.1f %8.2f %8.1f %8lld\n", megabytes, labels.value(variant), ms,
                         reference > 0 ? ms / reference : 0.0, peaks.value(variant) / 1024.0, archived.files);
        }
        const QByteArray size = QByteArray::number(megabytes) + " MB";
        const QString sync = QStringLiteral("sync");
        const QString raw = QStringLiteral("reference");
        bench::figure(("unit download and unpack, " + size + " (ref: QNAM to file + QuaZip)").constData(),
                      median(times.value(sync)), reference);
        bench::figure(("its peak memory, " + size + " (ref: QNAM to file + QuaZip)").constData(),
                      peaks.value(sync) / 1024.0, peaks.value(raw) / 1024.0, {}, -1, "MiB");
    }
    return bench::finish();
}
