// The fuzz target of the rich-text guard (libFuzzer): every input is a text of one of the
// shapes an outside text may take, at a count, mutated, with any bytes after it
// (tests/support/htmlfuzzinput.h), and a whole view of it (GuardedTextDocument::setHtml()
// and a layout 800 pixels wide) must take no more processor time than the bound per
// kilobyte and constant of viewCostBoundMs(); an input over it stops the run as a crash,
// and one that never returns as a time-out. tests/guards/tst_htmlfuzz.cpp runs thousands
// of the same inputs from a fixed seed in the normal suite.
//
// Built with the tests when the compiler has libFuzzer (Clang, with Debian's
// libclang-rt-14-dev), as build/fuzz/fuzz_guardedtext. A million inputs:
//
//     QT_QPA_PLATFORM=offscreen build/fuzz/fuzz_guardedtext -runs=1000000 -timeout=20
//         -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 fuzz-corpus/
//
// (one line), in a folder of one's own: an input over the bound is kept there as crash-*, one that
// never returns as timeout-*; with -fork=N -ignore_crashes=1 -ignore_timeouts=1 the run goes on past
// them, N processes at a time.

#include "tests/support/htmlfuzzinput.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Run
{
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<pgr::test::ShapeFolder> folder;
    QList<pgr::test::HtmlShape> shapes;
};

Run& run()
{
    static Run state;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    run().app = std::make_unique<QGuiApplication>(*argc, *argv);
    // The guard logs every refusal; what it costs is what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("pgr.*=false\nqt.*=false"));
    run().folder = std::make_unique<pgr::test::ShapeFolder>();
    run().shapes = pgr::test::htmlShapes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString html = pgr::test::fuzzText(data, size, run().shapes);
    const qint64 cost = pgr::test::viewCostMs(html, {run().folder->folder()});
    const qint64 bound = pgr::test::viewCostBoundMs(html.size());
    if (cost > bound) {
        std::fprintf(stderr, "over the bound: %lld ms for %lld characters (bound %lld ms): %s\n",
                     static_cast<long long>(cost), static_cast<long long>(html.size()), static_cast<long long>(bound),
                     qPrintable(html.left(300)));
        std::abort();
    }
    return 0;
}
