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

#include <cstdio>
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

void openQti(const QString& path)
{
    QtiDocument document{QFileInfo(path)};
    static_cast<void>(document.getSolutions());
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
    // The readers log each item and each unsupported element.
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.*=false\ndefault.warning=false"));

    pgr::test::TempUser user;
    SampleBook sample;
    if (!user.opened() || !sample.install(3.1)) {
        std::fprintf(stderr, "cannot install the sample book\n");
        return 1;
    }
    pgr::ContentReference::getInstance().setSelectedBook(SampleBook::isbn());
    const QString config = SampleBook::unitA() + QStringLiteral("/config.xml");
    QImage icon(12, 8, QImage::Format_ARGB32);
    icon.fill(Qt::blue);
    if (!sample.write(SampleBook::unitA() + QStringLiteral("/icons/seven.png")) ||
        !icon.save(sample.unitFolder(SampleBook::unitA()) + QStringLiteral("/icons/seven.png"))) {
        std::fprintf(stderr, "cannot write the icon\n");
        return 1;
    }
    const auto pageItems = [&](const char* name, const QString& kind) {
        bench::measure(
            name, rounds, 2000,
            [&sample](int n) {
                pgr::UnitConfig unit(sample.a);
                const pgr::PageInfo page = unit.getDocStructure().getPageWithPgrId(QStringLiteral("p1"));
                if (unit.getPageItemsForPage(page).size() != n)
                    std::fprintf(stderr, "page items: not %d items\n", n);
            },
            [&sample, &config, kind](int n) { sample.write(config, pageOf(kind, n)); }, kAim);
    };
    pageItems("page items: boxes of one page", QStringLiteral("boxes"));
    pageItems("page items: links with icons of one page", QStringLiteral("links"));

    QTemporaryDir folder;
    const QString qti = folder.filePath(QStringLiteral("qti.xml"));
    const auto hotTexts = [&](const char* name, HotTexts kind) {
        bench::measure(
            name, rounds, 16000, [&qti](int) { openQti(qti); },
            [&qti, kind](int n) { writeFile(qti, pgr::test::qtiOfHotTexts(n, kind)); }, kAim);
    };
    hotTexts("QTI: marked hot texts", HotTexts::Marked);
    hotTexts("QTI: coloured hot texts", HotTexts::Coloured);
    hotTexts("QTI: hot texts to rewrite", HotTexts::Rewritten);
    bench::measure(
        "QTI: references to an undeclared entity", rounds, 32000, [&qti](int) { openQti(qti); },
        [&qti](int n) { writeFile(qti, pgr::test::qtiOfReferences(n)); }, kAim);
    return 0;
}
