// The readers of a book's descriptions that a page or an exercise opens, against the
// size of what they read: each input at size N and at size 2N (see doubling.h); the
// aim is a ratio of at most 2.3, what a reader linear in its input reaches.
// - The page items of one page (UnitConfig::getPageItemsForPage, the page view's and the
//   chapters' lookup) on a page of N coloured boxes, every ten of them listed by a toggle,
//   and on a page of N links with an icon of the unit's icon table.
// - The QTI reader (a QtiDocument made from its file, then its solutions, as the QTI
//   view opens it) on a passage of N hot texts of each kind: marked, coloured (with N
//   answers) and rewritten (with N fields and answers); and on a passage of N references
//   to an entity the file does not declare ("&nbsp;").
//
// Usage: bench_documentreaders [rounds]

#include "content/contentreference.h"
#include "content/unitconfig.h"
#include "doubling.h"
#include "sheets/qtidocument.h"
#include "tests/content/manyitems.h"
#include "tests/content/samplebook.h"
#include "tests/sheets/manyhottexts.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <limits>

#include <malloc.h>

namespace {

using pgr::test::HotTexts;
using pgr::test::SampleBook;

constexpr double kAim = 2.3;

// A unit whose page "p1" holds `n` items of a kind (see manyPageItems()).
QByteArray pageOf(const QString& kind, int n)
{
    return "<unit version=\"3.1\"><icons><item id=\"7\">icons/seven</item></icons><pages>1-2</pages><links>"
           "<page pgrid=\"p1\">" +
           pgr::test::manyPageItems(kind, n).toUtf8() + "</page><page pgrid=\"p2\"/></links></unit>";
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Opens a QTI file as the QTI view opens it; checks that its `solutions` solutions were read.
void openQti(const QString& path, const char* name, qsizetype solutions)
{
    QtiDocument document{QFileInfo(path)};
    const QStringList read = document.getSolutions();
    bench::verify([&] { return read.size() == solutions; }, "%s: %lld solutions read, not %lld", name,
                  static_cast<long long>(read.size()), static_cast<long long>(solutions));
}

} // namespace

int main(int argc, char** argv)
{
    // The allocator keeps what the runs give back, in its own heap: otherwise each run
    // pays the system's zeroing of the pages it is given anew, and glibc's threshold for
    // blocks of their own, which moves with what was freed, made the runs at 2N pay more
    // of it for each byte than the runs at N (ratios of 2.3 to 2.4 for readers that are
    // linear in their input, 2.0 with the memory kept).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    // The readers log each item and each unsupported element, and their cost would be
    // timed. What they return is checked instead.
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.*=false"));
    bench::watchLog();

    pgr::test::TempUser user;
    SampleBook sample;
    if (!user.opened() || !sample.install(3.1))
        return bench::fail("cannot install the sample book");
    pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    const QString config = SampleBook::unitA() + QStringLiteral("/config.xml");
    QImage icon(12, 8, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    if (!sample.write(SampleBook::unitA() + QStringLiteral("/icons/seven.png")) ||
        !icon.save(sample.unitFolder(SampleBook::unitA()) + QStringLiteral("/icons/seven.png")))
        return bench::fail("cannot write the icon");
    const auto pageItems = [&](const char* name, const QString& kind) {
        bench::measure(
            name, rounds, 2000,
            [&sample, name](int n) {
                pgr::UnitConfig unit(sample.a);
                const pgr::PageInfo page = unit.getDocStructure().getPageWithPgrId(QStringLiteral("p1"));
                const qsizetype items = unit.getPageItemsForPage(page).size();
                bench::check(items == n, "%s: %lld items, not %d", name, static_cast<long long>(items), n);
            },
            [&sample, &config, kind](int n) { sample.write(config, pageOf(kind, n)); }, kAim);
    };
    pageItems("page items: boxes of one page", QStringLiteral("boxes"));
    pageItems("page items: links with icons of one page", QStringLiteral("links"));

    QTemporaryDir folder;
    const QString qti = folder.filePath(QStringLiteral("qti.xml"));
    const auto hotTexts = [&](const char* name, HotTexts kind) {
        bench::measure(
            name, rounds, 16000, [&qti, name](int n) { openQti(qti, name, n); },
            [&qti, kind](int n) {
                bench::check(writeFile(qti, pgr::test::qtiOfHotTexts(n, kind)), "cannot write the QTI file");
            },
            kAim);
    };
    hotTexts("QTI: marked hot texts", HotTexts::Marked);
    hotTexts("QTI: coloured hot texts", HotTexts::Coloured);
    hotTexts("QTI: hot texts to rewrite", HotTexts::Rewritten);
    bench::measure(
        "QTI: references to an undeclared entity", rounds, 32000,
        [&qti](int) { openQti(qti, "QTI: references to an undeclared entity", 1); },
        [&qti](int n) { writeFile(qti, pgr::test::qtiOfReferences(n)); }, kAim);
    return bench::finish();
}
