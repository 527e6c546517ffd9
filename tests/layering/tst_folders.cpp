// The folders are layers: the top CMakeLists.txt adds them in the order of building,
// a folder's libraries link only libraries of earlier folders (or of their own), and
// a product file includes only headers of its own folder or of a folder whose
// libraries its library links (directly or through others). Read from the sources, so
// that a new include or link that breaks the order fails here, not in a later build.

#include "tests/support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Library
{
    QString folder;
    QStringList libs; // the project's libraries it links (Qt's and others' left out)
};

// What the checks read from one tree: the folders in order, the libraries of each
// folder, and which library each listed source file belongs to.
struct Layers
{
    QStringList folders;
    QHash<QString, Library> libraries;
    QHash<QString, QString> owner; // "reader/masterwidget.cpp" -> "reader"

    // The folders whose libraries a library links, itself included, directly or through others.
    QSet<QString> linkedFolders(const QString& library) const
    {
        QSet<QString> seen;
        QStringList pending{library};
        QSet<QString> folders;
        while (!pending.isEmpty()) {
            const QString name = pending.takeLast();
            if (seen.contains(name) || !libraries.contains(name))
                continue;
            seen.insert(name);
            const Library& lib = libraries.value(name);
            folders.insert(lib.folder);
            pending += lib.libs;
        }
        return folders;
    }
};

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString withoutComments(const QString& cmake)
{
    static const QRegularExpression comment(QStringLiteral("#[^\n]*"));
    return QString(cmake).remove(comment);
}

Layers readLayers(const QDir& root)
{
    Layers layers;
    static const QRegularExpression subdirectory(QStringLiteral("^add_subdirectory\\((\\w+)\\)"),
                                                 QRegularExpression::MultilineOption);
    const QString top = withoutComments(readText(root.filePath(QStringLiteral("CMakeLists.txt"))));
    for (auto it = subdirectory.globalMatch(top); it.hasNext();) {
        const QString folder = it.next().captured(1);
        if (root.exists(folder + QStringLiteral("/CMakeLists.txt")))
            layers.folders.append(folder);
    }

    static const QRegularExpression library(QStringLiteral("pgr_add_library\\((\\w+)([^)]*)\\)"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    for (const QString& folder : std::as_const(layers.folders)) {
        const QString cmake = withoutComments(readText(root.filePath(folder + QStringLiteral("/CMakeLists.txt"))));
        for (auto it = library.globalMatch(cmake); it.hasNext();) {
            const auto match = it.next();
            const QStringList words = match.captured(2).split(space, Qt::SkipEmptyParts);
            Library lib{folder, {}};
            bool inLibs = false;
            for (const QString& word : words) {
                if (word == QLatin1String("SOURCES")) {
                    inLibs = false;
                } else if (word == QLatin1String("LIBS")) {
                    inLibs = true;
                } else if (inLibs) {
                    if (!word.contains(QLatin1String("::")))
                        lib.libs.append(word);
                } else {
                    QString source = word;
                    source.remove(QStringLiteral("${PROJECT_SOURCE_DIR}/"))
                        .remove(QStringLiteral("${PROJECT_BINARY_DIR}/"));
                    const QString first = source.section(QLatin1Char('/'), 0, 0);
                    if (!source.contains(QLatin1Char('/')) || !layers.folders.contains(first))
                        source = folder + QLatin1Char('/') + source;
                    if (!layers.owner.contains(source))
                        layers.owner.insert(source, match.captured(1));
                }
            }
            layers.libraries.insert(match.captured(1), lib);
        }
    }
    return layers;
}

// Every library that links a library of a later folder, or one that no folder builds.
QStringList linkProblems(const Layers& layers)
{
    QStringList problems;
    for (auto it = layers.libraries.cbegin(); it != layers.libraries.cend(); ++it) {
        const int own = layers.folders.indexOf(it->folder);
        for (const QString& lib : it->libs) {
            if (!layers.libraries.contains(lib)) {
                // Test support and outside libraries (QuaZip) are not the project's layers.
                continue;
            }
            const QString folder = layers.libraries.value(lib).folder;
            if (layers.folders.indexOf(folder) > own)
                problems.append(
                    QStringLiteral("%1 (%2/) links %3 of the later folder %4/").arg(it.key(), it->folder, lib, folder));
        }
    }
    problems.sort();
    return problems;
}

// Every include of a product file that names a header of a later folder, or of a
// folder its library does not link. A file that no library lists (a header of
// the folder's own) may include what any library of its folder links.
QStringList includeProblems(const QDir& root, const Layers& layers)
{
    QHash<QString, QSet<QString>> folderLinks;
    for (auto it = layers.libraries.cbegin(); it != layers.libraries.cend(); ++it)
        folderLinks[it->folder] += layers.linkedFolders(it.key());

    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"(\\w+)/([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    QStringList problems;
    for (const QString& folder : layers.folders) {
        const int own = layers.folders.indexOf(folder);
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = root.relativeFilePath(path);
            const QString library = layers.owner.value(relative);
            const QSet<QString> linked = library.isEmpty() ? folderLinks.value(folder) : layers.linkedFolders(library);
            const QString text = readText(path);
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const QString target = match.captured(1);
                if (target == folder || !layers.folders.contains(target))
                    continue;
                const int line = text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
                const QString where =
                    QStringLiteral("%1:%2: %3/%4").arg(relative).arg(line).arg(target, match.captured(2));
                if (layers.folders.indexOf(target) > own)
                    problems.append(where + QStringLiteral(" is a header of the later folder ") + target + u'/');
                else if (!linked.contains(target))
                    problems.append(where + QStringLiteral(" is a header of ") + target + QStringLiteral("/, which ") +
                                    (library.isEmpty() ? folder + u'/' : library) + QStringLiteral(" does not link"));
            }
        }
    }
    problems.sort();
    return problems;
}

// Every header of a folder that none of its libraries lists: the build compiles each
// listed header on its own (PGR_HEADER_CHECK in cmake/Pgr.cmake), and an unlisted one
// would escape that check.
QStringList unlistedHeaders(const QDir& root, const Layers& layers)
{
    QStringList problems;
    for (const QString& folder : layers.folders) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = root.relativeFilePath(it.next());
            if (!layers.owner.contains(relative))
                problems.append(relative + QStringLiteral(" is listed by no library of ") + folder +
                                QStringLiteral("/CMakeLists.txt"));
        }
    }
    problems.sort();
    return problems;
}

// Every product file outside the one helper of file dialogs (dialogs/savedialog.cpp)
// that includes, makes or calls a QFileDialog: a dialog of its own would start where
// the helper does not let it (the working folder, once the proposed one is missing).
QStringList fileDialogProblems(const QDir& root, const QStringList& folders)
{
    static const QRegularExpression use(
        QStringLiteral("#\\s*include\\s*<QFileDialog>|\\bQFileDialog\\s*(::|\\(|\\{|\\*|&)"));
    QStringList problems;
    for (const QString& folder : folders) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = root.relativeFilePath(it.next());
            if (relative == QLatin1String("dialogs/savedialog.cpp"))
                continue;
            const QString text = readText(root.filePath(relative));
            const QRegularExpressionMatch match = use.match(text);
            if (match.hasMatch())
                problems.append(QStringLiteral("%1:%2: a file dialog outside dialogs/savedialog.cpp")
                                    .arg(relative)
                                    .arg(text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1));
        }
    }
    problems.sort();
    return problems;
}

// Every product file that logs through another folder's category: it includes that
// folder's log header ("<folder>/<folder>log.h"). One category per folder's libraries,
// so that QT_LOGGING_RULES turns each folder's lines on or off. Two folders share an
// earlier one's as they stand: the guards foundation's, the players the media's.
QStringList foreignLogProblems(const QDir& root, const QStringList& folders)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"(\\w+)/(\\w+)log\\.h\""),
                                            QRegularExpression::MultilineOption);
    QStringList problems;
    for (const QString& folder : folders) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = root.relativeFilePath(it.next());
            const QString text = readText(root.filePath(relative));
            for (auto m = include.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                const QString owner = match.captured(1);
                static const QStringList shared{QStringLiteral("guards>foundation"), QStringLiteral("players>media")};
                if (owner != match.captured(2) || owner == folder || shared.contains(folder + u'>' + owner))
                    continue;
                problems.append(QStringLiteral("%1:%2: logs through the category of %3/")
                                    .arg(relative)
                                    .arg(text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1)
                                    .arg(owner));
            }
        }
    }
    problems.sort();
    return problems;
}

void writeFile(const QDir& root, const QString& relative, const QString& text)
{
    root.mkpath(QFileInfo(relative).path());
    QFile file(root.filePath(relative));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

} // namespace

class TestLayering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldersInOrder();
    void librariesLinkEarlierFolders();
    void filesIncludeLinkedFolders();
    void fileDialogsThroughOneHelper();
    void eachFolderLogsThroughItsOwnCategory();
    void everyHeaderListed();
    void problemsAreFound_data();
    void problemsAreFound();

private:
    QDir projectRoot() const { return QDir(pgr::test::dataPath(QStringLiteral("../.."))); }
};

void TestLayering::foldersInOrder()
{
    const QDir root = projectRoot();
    const Layers layers = readLayers(root);
    QVERIFY(layers.folders.size() > 20);
    QCOMPARE(layers.folders.first(), QStringLiteral("foundation"));
    QCOMPARE(layers.folders.last(), QStringLiteral("shell"));
    // Every folder with libraries is in the list (none is built by a loop that could miss it).
    QStringList missing;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry == QLatin1String("tests") || entry == QLatin1String("bench") || entry == QLatin1String("tools") ||
            entry.startsWith(QLatin1String("build")))
            continue;
        const QString cmake = readText(root.filePath(entry + QStringLiteral("/CMakeLists.txt")));
        if (cmake.contains(QLatin1String("pgr_add_library(")) && !layers.folders.contains(entry))
            missing.append(entry);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
    // Sanity of the reading itself: a few libraries where they are.
    QCOMPARE(layers.libraries.value(QStringLiteral("dialogs")).folder, QStringLiteral("dialogs"));
    QCOMPARE(layers.owner.value(QStringLiteral("dialogs/alertmanager.cpp")), QStringLiteral("dialogs"));
    QVERIFY(layers.folders.indexOf(QStringLiteral("dialogs")) < layers.folders.indexOf(QStringLiteral("pageview")));
    // The rooms of the gates, just above foundation: below every folder that reads outside
    // text or pictures and below every one that listens on the loopback address.
    QCOMPARE(layers.folders.mid(1, 2), QStringList({QStringLiteral("guards"), QStringLiteral("loopback")}));
    QCOMPARE(layers.libraries.value(QStringLiteral("guards_qml")).folder, QStringLiteral("guards"));
    QCOMPARE(layers.owner.value(QStringLiteral("loopback/loopbackpeer.cpp")), QStringLiteral("loopback"));
}

void TestLayering::librariesLinkEarlierFolders()
{
    const QStringList problems = linkProblems(readLayers(projectRoot()));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestLayering::filesIncludeLinkedFolders()
{
    const QDir root = projectRoot();
    const QStringList problems = includeProblems(root, readLayers(root));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestLayering::fileDialogsThroughOneHelper()
{
    const QDir root = projectRoot();
    const QStringList problems = fileDialogProblems(root, readLayers(root).folders);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The check itself: each way of reaching the dialog is found; its name in a comment is not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir small(dir.path());
    writeFile(small, QStringLiteral("low/a.cpp"), QStringLiteral("#include <QFileDialog>\n"));
    writeFile(small, QStringLiteral("low/b.cpp"), QStringLiteral("// no QFileDialog here\nint b;\n"));
    writeFile(small, QStringLiteral("low/c.cpp"), QStringLiteral("\nQString c = QFileDialog::getOpenFileName();\n"));
    writeFile(small, QStringLiteral("low/d.h"), QStringLiteral("auto* d = new QFileDialog(nullptr);\n"));
    writeFile(small, QStringLiteral("dialogs/savedialog.cpp"), QStringLiteral("#include <QFileDialog>\n"));
    QCOMPARE(fileDialogProblems(small, {QStringLiteral("low"), QStringLiteral("dialogs")}),
             QStringList({QStringLiteral("low/a.cpp:1: a file dialog outside dialogs/savedialog.cpp"),
                          QStringLiteral("low/c.cpp:2: a file dialog outside dialogs/savedialog.cpp"),
                          QStringLiteral("low/d.h:1: a file dialog outside dialogs/savedialog.cpp")}));
}

void TestLayering::eachFolderLogsThroughItsOwnCategory()
{
    const QDir root = projectRoot();
    const QStringList problems = foreignLogProblems(root, readLayers(root).folders);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // The check itself: another folder's log header is found, the folder's own and a
    // header whose name only ends in "log" are not.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir small(dir.path());
    writeFile(small, QStringLiteral("low/lowlog.h"), QStringLiteral("int low;\n"));
    writeFile(small, QStringLiteral("mid/a.cpp"),
              QStringLiteral("#include \"mid/midlog.h\"\n#include \"low/lowlog.h\"\n"));
    writeFile(small, QStringLiteral("mid/b.cpp"), QStringLiteral("#include \"low/refusallog.h\"\n"));
    QCOMPARE(foreignLogProblems(small, {QStringLiteral("low"), QStringLiteral("mid")}),
             QStringList{QStringLiteral("mid/a.cpp:2: logs through the category of low/")});
}

void TestLayering::everyHeaderListed()
{
    const QDir root = projectRoot();
    QStringList problems = unlistedHeaders(root, readLayers(root));
    // The tests' shared fixtures too, those that are headers only among them.
    const QString support = withoutComments(readText(root.filePath(QStringLiteral("tests/support/CMakeLists.txt"))));
    const QStringList words = support.split(QRegularExpression(QStringLiteral("[\\s()]+")), Qt::SkipEmptyParts);
    for (const QString& header : QDir(root.filePath(QStringLiteral("tests/support"))).entryList({"*.h"}, QDir::Files)) {
        if (!words.contains(header))
            problems.append(QStringLiteral("tests/support/") + header +
                            QStringLiteral(" is listed nowhere in tests/support/CMakeLists.txt"));
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// The checks themselves, on a small tree of three folders: low (a library), mid (a
// library linking low) and top (one linking mid).
void TestLayering::problemsAreFound_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("midLibs");
    QTest::addColumn<QString>("problem");

    QTest::newRow("a linked folder") << "mid/b.cpp"
                                     << "#include \"low/a.h\"\n"
                                     << "low"
                                     << "";
    QTest::newRow("through a linked library") << "top/c.cpp"
                                              << "#include \"low/a.h\"\n"
                                              << "low"
                                              << "";
    QTest::newRow("a later folder") << "low/a.cpp"
                                    << "#include \"mid/b.h\"\n"
                                    << "low"
                                    << "low/a.cpp:1: mid/b.h is a header of the later folder mid/";
    QTest::newRow("a folder not linked") << "mid/b.cpp"
                                         << "#include \"x.h\"\n#include \"low/a.h\"\n"
                                         << ""
                                         << "mid/b.cpp:2: low/a.h is a header of low/, which mid does not link";
    QTest::newRow("an unlisted header") << "mid/extra.h"
                                        << "#include \"low/a.h\"\n"
                                        << ""
                                        << "mid/extra.h:1: low/a.h is a header of low/, which mid/ does not link";
    QTest::newRow("a link to a later folder") << "low/a.cpp"
                                              << ""
                                              << "low"
                                              << "low (low/) links top of the later folder top/";
}

void TestLayering::problemsAreFound()
{
    QFETCH(QString, file);
    QFETCH(QString, text);
    QFETCH(QString, midLibs);
    QFETCH(QString, problem);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QDir root(dir.path());
    writeFile(root, QStringLiteral("CMakeLists.txt"),
              QStringLiteral("add_subdirectory(low)\n# add_subdirectory(commented)\nadd_subdirectory(mid)\n"
                             "add_subdirectory(top)\n"));
    const bool linkUp = QTest::currentDataTag() == QLatin1String("a link to a later folder");
    writeFile(root, QStringLiteral("low/CMakeLists.txt"),
              QStringLiteral("pgr_add_library(low\n    SOURCES\n        a.cpp a.h\n    LIBS\n        %1 Qt6::Core)\n")
                  .arg(linkUp ? QStringLiteral("top") : QString()));
    writeFile(root, QStringLiteral("mid/CMakeLists.txt"),
              QStringLiteral("pgr_add_library(mid\n    SOURCES\n        b.cpp b.h\n    LIBS\n        %1 Qt6::Core)\n")
                  .arg(midLibs));
    writeFile(root, QStringLiteral("top/CMakeLists.txt"),
              QStringLiteral("pgr_add_library(top\n    SOURCES\n        c.cpp\n    LIBS\n        mid)\n"));
    writeFile(root, file, text);

    const Layers layers = readLayers(root);
    QCOMPARE(layers.folders, QStringList({"low", "mid", "top"}));
    QStringList problems = linkProblems(layers) + includeProblems(root, layers);
    if (QTest::currentDataTag() == QLatin1String("an unlisted header"))
        QCOMPARE(unlistedHeaders(root, layers),
                 QStringList{QStringLiteral("mid/extra.h is listed by no library of mid/CMakeLists.txt")});
    else
        QCOMPARE(unlistedHeaders(root, layers), QStringList());
    QCOMPARE(problems, problem.isEmpty() ? QStringList() : QStringList{problem});
}

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_folders.moc"
