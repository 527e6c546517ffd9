#include "panels/thumbnailsviewqml.h"
#include "panels/panelslog.h"

#include "catalog/volume.h"
#include "content/docstructure.h"
#include "dialogs/alertmanager.h"
#include "docview/plugins/pdfconv.h"
#include "foundation/globals.h"
#include "foundation/pgconfig.h"
#include "foundation/resourcemanager.h"
#include "foundation/settingskeys.h"
#include "guards/guardedtextdocument.h"
#include "guards/qmlguard.h"
#include "library/chapter.h"
#include "library/library.h"
#include "library/pageviewgroupmodel.h"
#include "panels/leftbarwidget.h"
#include "panels/qmlviewcheck.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSaveFile>
#include <QScopeGuard>

#include <png.h>

#include <memory>

namespace {

KitabooThumbConverter::Factory& kitabooFactory()
{
    static KitabooThumbConverter::Factory factory;
    return factory;
}

// Stands in while the Kitaboo pages are not built: no thumbnail, at once.
class PlaceholderKitabooConverter : public KitabooThumbConverter
{
public:
    using KitabooThumbConverter::KitabooThumbConverter;
    void convert(QHash<QString, QVariant>) override { Q_EMIT converted(QString()); }
};

// The page presentation modes of the spread renders: two facing pages with the
// odd page on the left, or after a single cover page (odd page on the right).
constexpr int kFacingOddLeft = 3;
constexpr int kFacingOddRight = 5;
// Thumbnails written at the same time: each spends most of its time waiting for its
// file to reach the disk.
constexpr int kWriters = 4;
// Spreads announced to the renderer after the one asked for.
constexpr int kSpreadsAhead = 6;

// A thumbnail written, or not, by a writer thread. It goes to the screen before the
// view's own work waiting then (pictures read, redraws): the end of a generation waits
// for its files, not for the view.
class ThumbWrittenEvent : public QEvent
{
public:
    ThumbWrittenEvent(quint64 generation, int number, QString path, bool written)
        : QEvent(type()), generation(generation), number(number), path(std::move(path)), written(written)
    {
    }
    static QEvent::Type type()
    {
        static const auto registered = QEvent::Type(QEvent::registerEventType());
        return registered;
    }

    const quint64 generation;
    const int number;
    const QString path;
    const bool written;
};

} // namespace

void KitabooThumbConverter::setFactory(Factory factory)
{
    kitabooFactory() = std::move(factory);
}

KitabooThumbConverter* KitabooThumbConverter::create(QObject* parent)
{
    if (kitabooFactory())
        return kitabooFactory()(parent);
    return new PlaceholderKitabooConverter(parent);
}

namespace pgr::thumbs {

QString filePath(int unitId, int position, bool highDensity)
{
    const QString name = QStringLiteral("%1_%2%3")
                             .arg(unitId)
                             .arg(2 * position)
                             .arg(highDensity ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
    return ResourceManager().getTmpDir().absoluteFilePath(name);
}

namespace {

void writePngBytes(png_structp png, png_bytep data, size_t length)
{
    auto* device = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "the PNG file could not be written");
}

void flushPngBytes(png_structp) {}

} // namespace

bool writePng(const QImage& image, QIODevice* device)
{
    if (image.isNull() || !device)
        return false;
    const QImage pixels = image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // A failure in the library (a refused write among them) comes back here.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, device, &writePngBytes, &flushPngBytes);
    png_set_IHDR(png, info, png_uint_32(pixels.width()), png_uint_32(pixels.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Trying every row filter costs most of the writing and gains nothing on these pictures.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    // Each pixel is a 32-bit 0xffRRGGBB: the library drops the filler byte.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
#else
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
#endif
    for (int y = 0; y < pixels.height(); ++y)
        png_write_row(png, pixels.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

int removeUnitThumbnails(int unitId)
{
    const QDir folder = ResourceManager().getTmpDir();
    if (!folder.exists())
        return 0;
    int removed = 0;
    const QStringList names =
        folder.entryList({QStringLiteral("%1_*").arg(unitId)}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = folder.absoluteFilePath(name);
        qCDebug(lcPanels) << "removing " << path;
        if (QFile::remove(path))
            ++removed;
        else
            qCWarning(lcPanels) << "thumbnail not removed:" << path;
    }
    return removed;
}

} // namespace pgr::thumbs

ThumbnailsViewQml::ThumbnailsViewQml(QWidget* parent) : ThumbnailsPage(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ThumbnailsViewQml"));
    resize(1062, 639);
    setWindowTitle(QStringLiteral("Form"));
    auto* layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_leftBar = new LeftBarWidget(this);
    m_leftBar->setObjectName(QStringLiteral("leftBar"));
    m_leftBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_leftBar->setMinimumSize(50, 0);
    layout->addWidget(m_leftBar);
    m_view = pgr::makeGuardedQuickWidget(this);
    m_view->setObjectName(QStringLiteral("bookshelf"));
    m_view->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_view->setClearColor(QColor(0xF2, 0xF2, 0xF2));
    layout->addWidget(m_view);

    // The bar's home, back and board requests, connected once for the screen's life.
    connect(m_leftBar, &LeftBarWidget::homeActionRequested, this, &ThumbnailsViewQml::on_homeButton_clicked);
    connect(m_leftBar, &LeftBarWidget::backActionRequested, this, &ThumbnailsViewQml::on_backButton_clicked);
    connect(m_leftBar, &LeftBarWidget::toggleBlackboardActionRequested, this,
            &ThumbnailsViewQml::on_blackboardButton_clicked);
    m_writers.setMaxThreadCount(kWriters);
}

ThumbnailsViewQml::~ThumbnailsViewQml()
{
    // A thumbnail being written reports to this screen: it ends first.
    m_writers.waitForDone();
    // The view goes first: its bindings read the model.
    delete m_view;
    m_view = nullptr;
}

PDFConv* ThumbnailsViewQml::converter() const
{
    return m_pdfConverter;
}

bool ThumbnailsViewQml::highDensity() const
{
    return int(devicePixelRatioF()) > 1;
}

void ThumbnailsViewQml::showChapter(int unitId)
{
    qCDebug(lcPanels) << "Need to open unitId: " << unitId;
    m_unitId = unitId;
    m_pageRequested = false;
    try {
        m_unit = pgr::Unit().findById(unitId);
        const pgr::Volume volume = pgr::Volume().findById(m_unit.getVolumeId());
        if (m_model)
            m_model->deleteLater();
        m_model = new pgr::pageViewGroupModel(this);
        m_model->setup(m_unit);
        // The view takes the unit's spreads once the renders have started, so that it
        // builds them beside the first render; spreads already cached are in the model
        // by then and come up at once, without a placeholder first.
        const auto publish = qScopeGuard([&] {
            QQmlContext* context = m_view->rootContext();
            context->setContextProperty(QStringLiteral("pageViewGroupModel"), m_model.data());
            context->setContextProperty(QStringLiteral("thumbnailsViewController"), this);
            // The unit's title goes through it: what its markup names is not read.
            if (!context->contextProperty(QStringLiteral("TextGuard")).isValid())
                context->setContextProperty(QStringLiteral("TextGuard"), new pgr::QmlTextGuard(m_view));
            // The view is made once: a later unit only brings its model (the bindings and
            // the groups follow it) and starts again from the top.
            if (m_view->status() != QQuickWidget::Ready || !m_view->rootObject()) {
                pgr::panels::useCompiledQml();
                m_view->setSource(QUrl());
                m_view->setSource(QUrl(QStringLiteral("qrc:/qml/thumbsView.qml")));
                pgr::panels::reportQmlErrors(m_view);
            } else {
                Q_EMIT unitChanged();
            }
        });
        m_leftBar->setVolume(volume);
        generateThumbnails();
    } catch (const QString& error) {
        qCWarning(lcPanels) << "thumbnails: unit" << unitId << "cannot be shown:" << error;
        Q_EMIT unitNotFound(unitId);
    }
}

void ThumbnailsViewQml::showPage(int page)
{
    qCInfo(lcPanels) << "Thumbnail - page requested: " << page;
    pgr::PgConfig* config = pgr::PgConfig::getInstance();
    try {
        config->findOne(QString::fromLatin1(pgr::keys::lastViewedPageFirstView));
        config->setConfig(QString::fromLatin1(pgr::keys::lastViewedPageFirstView), QStringLiteral("false"));
        config->setConfig(QString::fromLatin1(pgr::keys::lastViewedUnitFirstView), QStringLiteral("false"));
    } catch (const QString&) {
        // No first view to clear.
    }
    if (!checkDocumentPlugin(m_unitId) || m_pageRequested)
        return;
    m_pageRequested = true;
    qCDebug(lcPanels) << "_pgnum:" << page << m_unitId;
    Q_EMIT pageRequested(m_unitId, page);
}

bool ThumbnailsViewQml::checkDocumentPlugin(int unitId)
{
    Chapter* chapter = Globals::library ? Globals::library->findChapter(unitId) : nullptr;
    if (!chapter) {
        qCDebug(lcPanels) << "error while checking document plugin";
        return true;
    }
    try {
        if (chapter->documentAbsolutePath(true).second == QLatin1String("swf")) {
            AlertManager::showFlashEOLResourceError();
            return false;
        }
    } catch (const QString&) {
        qCDebug(lcPanels) << "error while checking document plugin";
    }
    return true;
}

void ThumbnailsViewQml::on_homeButton_clicked()
{
    Q_EMIT bookshelfRequested();
}

void ThumbnailsViewQml::on_backButton_clicked()
{
    try {
        const pgr::Unit unit = pgr::Unit().findById(m_unitId);
        Q_EMIT bookSelected(pgr::Volume().findById(unit.getVolumeId()).getId());
    } catch (const QString& error) {
        qCWarning(lcPanels) << "thumbnails: no book to go back to:" << error;
    }
}

void ThumbnailsViewQml::on_blackboardButton_clicked()
{
    try {
        const pgr::Unit unit = pgr::Unit().findById(m_unitId);
        qCInfo(lcPanels) << "blackboardSelected";
        Q_EMIT blackboardSelected(unit.getVolumeId());
    } catch (const QString& error) {
        qCWarning(lcPanels) << "thumbnails: no board to open:" << error;
    }
}

void ThumbnailsViewQml::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    m_leftBar->closeAll();
}

void ThumbnailsViewQml::generateThumbnails(int unitId)
{
    try {
        m_unit = pgr::Unit().findById(unitId);
        m_unitId = unitId;
    } catch (const QString& error) {
        qCWarning(lcPanels) << "thumbnails: unit" << unitId << "not found:" << error;
        return;
    }
    generateThumbnails();
    qCDebug(lcPanels) << "GenerateThumbnailsFinished";
}

int ThumbnailsViewQml::groupOf(const QPair<pgr::PageInfo, pgr::PageInfo>& spread)
{
    return spread.first.isEmpty() ? spread.second.groupIndex() : spread.first.groupIndex();
}

void ThumbnailsViewQml::generateThumbnails()
{
    if (m_generating) {
        // The generation of the unit shown before ends here: its end is told before the
        // next one starts, and its thumbnails still being written are not reported.
        m_generating = false;
        Q_EMIT thumbGenerationStopped();
    }
    ++m_generation;
    // The Kitaboo converter of the unit shown before answers no more.
    if (m_kitabooConverter) {
        m_kitabooConverter->deleteLater();
        m_kitabooConverter.clear();
    }
    m_rendering = false;
    m_writing = 0;
    m_spreads.clear();
    m_groupTitles.clear();
    m_pending.clear();
    m_source.clear();
    m_position = 0;
    m_announced = -1;
    m_generating = false;
    m_unrefreshed = false;
    m_chapter = Globals::library ? Globals::library->findChapter(m_unit) : nullptr;
    if (!m_chapter) {
        qCWarning(lcPanels) << "thumbnails: no chapter for unit" << m_unit.getId();
        return;
    }
    qCDebug(lcPanels) << "chapter begin" << m_unit.getId() << "Chapter found" << m_chapter->unit().getPgrid();
    const QPair<QString, QString> document = m_chapter->documentAbsolutePath(true);
    qCDebug(lcPanels) << "Page" << document.first << document.second;
    if ((document.first.isEmpty() && document.second != QLatin1String("xhtml")) ||
        document.second == QLatin1String("swf")) {
        qCInfo(lcPanels) << "can't procede";
        return;
    }
    m_source = document.first;
    try {
        const pgr::DocStructure structure = m_chapter->docStructure();
        m_spreads = structure.getPagePairs();
        m_groupTitles = structure.getGroups();
    } catch (const QString& error) {
        qCWarning(lcPanels) << "thumbnails: no page structure:" << error;
        return;
    }
    for (int g = 0; g < m_groupTitles.size(); ++g) {
        m_pending[g] = 0;
        for (const auto& spread : std::as_const(m_spreads)) {
            if (groupOf(spread) == g)
                ++m_pending[g];
        }
        qCDebug(lcPanels) << "pagePair" << m_pending[g];
    }
    qCDebug(lcPanels) << "here we gooooo" << m_spreads.size() << m_groupTitles.size();

    if (m_chapter->isPagora()) {
        if (m_pdfConverter)
            m_pdfConverter->deleteLater();
        m_pdfConverter = new PDFConv(this);
        // The spreads are asked for at their own size: no page at the opening.
        if (!m_pdfConverter->openPdfDocument(m_source, false)) {
            qCWarning(lcPanels).noquote() << "OPENING of " + m_source + " failed";
            return;
        }
        connect(m_pdfConverter, qOverload<QString, QImage>(&PDFConv::converted), this,
                &ThumbnailsViewQml::on_converted);
        connect(m_pdfConverter, &PDFConv::convertError, this, &ThumbnailsViewQml::on_convertError);
        m_generating = true;
        Q_EMIT thumbGenerationStarted();
        generateThumb(0);
        return;
    }
    qCDebug(lcPanels) << "generateKitabooThumbs start";
    m_kitabooConverter = KitabooThumbConverter::create(this);
    connect(m_kitabooConverter, &KitabooThumbConverter::converted, this, &ThumbnailsViewQml::on_kitImageConverted);
    m_generating = true;
    Q_EMIT thumbGenerationStarted();
    generateKitabooThumbs();
}

void ThumbnailsViewQml::stopGeneration()
{
    m_spreads.clear();
    // Every view of the groups is rebuilt and reloads its pictures: only when a
    // thumbnail came since the last refresh of them all.
    if (m_model && m_unrefreshed)
        m_model->refreshThumbnails(m_pending.size());
    m_unrefreshed = false;
    if (!m_generating)
        return;
    m_generating = false;
    Q_EMIT thumbGenerationStopped();
}

void ThumbnailsViewQml::generateThumb(int position)
{
    if (renderFrom(position) < 0)
        stopWhenWritten();
}

void ThumbnailsViewQml::stopWhenWritten()
{
    if (!m_rendering && m_writing == 0)
        stopGeneration();
}

int ThumbnailsViewQml::renderFrom(int position)
{
    // Cached spreads are reported at once; the loop stops at the first one to render.
    const bool dense = highDensity();
    while (position < m_spreads.size()) {
        const QString path = pgr::thumbs::filePath(m_unit.getId(), position, dense);
        if (!QFileInfo(path).isFile())
            break;
        onThumbnailReady(m_spreads.at(position).first.chapterPageIndex(), path);
        ++position;
    }
    m_rendering = false;
    if (position >= m_spreads.size() || !m_pdfConverter)
        return -1;
    // The spreads after it are announced to the renderer, a few ahead, so that it goes
    // from page to page without waiting for this screen's requests (the view is built
    // while the first pages render). The renderer works their sizes out itself: the
    // engine reads a page's size by loading the page, and a read here would wait for
    // the render under way. Their sizes are known by the time they are asked for.
    const SpreadRender render = renderOf(position);
    Q_EMIT thumbRenderRequested(position, render.page, render.mode);
    m_rendering = true;
    m_pdfConverter->doConvertPage(QString::number(2 * position), render.page, render.size.width(), render.size.height(),
                                  false, render.mode);
    const int last = std::min(position + kSpreadsAhead, int(m_spreads.size()) - 1);
    for (int next = std::max(position, m_announced) + 1; next <= last; ++next) {
        m_announced = next;
        if (QFileInfo(pgr::thumbs::filePath(m_unit.getId(), next, dense)).isFile())
            continue;
        const auto [page, mode] = pageAndMode(m_spreads.at(next));
        m_pdfConverter->prepareConversion(page, mode,
                                          [dense](const QSize& points) { return spreadSize(points, dense); });
    }
    return position;
}

std::pair<int, int> ThumbnailsViewQml::pageAndMode(const QPair<pgr::PageInfo, pgr::PageInfo>& spread)
{
    if (spread.first.isEmpty()) {
        const int page = spread.second.sourcePageNumber();
        return {page, page % 2 ? kFacingOddRight : kFacingOddLeft};
    }
    const int page = spread.first.sourcePageNumber();
    return {page, page % 2 ? kFacingOddLeft : kFacingOddRight};
}

QSize ThumbnailsViewQml::spreadSize(const QSize& points, bool dense)
{
    const float scale = float(2.0 * points.width() / thumbWidth);
    const int factor = dense ? 2 : 1;
    return scale > 0 ? QSize(int(2.0 * points.width() / scale * factor), int(points.height() / scale * factor))
                     : QSize(thumbWidth * factor, thumbWidth * factor);
}

ThumbnailsViewQml::SpreadRender ThumbnailsViewQml::renderOf(int position)
{
    SpreadRender render;
    std::tie(render.page, render.mode) = pageAndMode(m_spreads.at(position));
    render.size = spreadSize(m_pdfConverter->getPageSize(render.page), highDensity());
    return render;
}

void ThumbnailsViewQml::spreadDone(int position)
{
    if (position < 0 || position >= m_spreads.size())
        return;
    const int group = groupOf(m_spreads.at(position));
    const int left = m_pending.contains(group) ? --m_pending[group] : -1;
    Q_EMIT thumbGenerationProgress(m_position, int(m_spreads.size()));
    ++m_position;
    qCDebug(lcPanels) << "Generated" << m_position << "of" << m_spreads.size();
    if (left <= 0 && m_model) {
        m_model->refreshThumbnails(group);
        // The rows up to the last group's are up to date.
        if (group + 1 >= m_groupTitles.size())
            m_unrefreshed = false;
    }
}

void ThumbnailsViewQml::on_converted(QString id, QImage image)
{
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    // A converter released with the unit shown before may still answer: only the
    // current one counts.
    if (!isNumber || !m_generating || sender() != m_pdfConverter.data())
        return;
    const int position = number / 2;
    const quint64 generation = m_generation;
    // The next spread renders on the render thread while this one is written.
    renderFrom(position + 1);
    if (!image.isNull()) {
        writeThumb(number, std::move(image));
    } else {
        onThumbnailReadyWithError(number, pgr::thumbs::filePath(m_unit.getId(), position, highDensity()),
                                  QStringLiteral("the render is empty"));
        spreadDone(position);
    }
    if (generation == m_generation)
        stopWhenWritten();
}

void ThumbnailsViewQml::writeThumb(int number, QImage image)
{
    const QString path = pgr::thumbs::filePath(m_unit.getId(), number / 2, highDensity());
    const quint64 generation = m_generation;
    ++m_writing;
    m_writers.start([this, generation, number, path, image = std::move(image)]() mutable {
        // The render is asked without transparency and comes opaque: the file needs no
        // alpha channel.
        if (image.format() == QImage::Format_ARGB32)
            image.reinterpretAsFormat(QImage::Format_RGB32);
        // A thumbnail is written whole or not at all: a later visit never reuses half a file.
        QSaveFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) && pgr::thumbs::writePng(image, &file) && file.commit();
        // The screen waits for its writers before it goes: it is still there.
        QCoreApplication::postEvent(this, new ThumbWrittenEvent(generation, number, path, written),
                                    Qt::HighEventPriority);
    });
}

void ThumbnailsViewQml::customEvent(QEvent* event)
{
    if (event->type() != ThumbWrittenEvent::type()) {
        ThumbnailsPage::customEvent(event);
        return;
    }
    const auto* told = static_cast<const ThumbWrittenEvent*>(event);
    thumbWritten(told->generation, told->number, told->path, told->written);
}

void ThumbnailsViewQml::thumbWritten(quint64 generation, int number, const QString& path, bool written)
{
    if (generation != m_generation || !m_generating)
        return;
    --m_writing;
    if (written)
        onThumbnailReady(number, path);
    else
        onThumbnailReadyWithError(number, path, QStringLiteral("the thumbnail could not be written"));
    // A spread whose file is missing keeps its placeholder.
    spreadDone(number / 2);
    // A receiver of the progress may have shown another unit meanwhile.
    if (generation == m_generation)
        stopWhenWritten();
}

void ThumbnailsViewQml::on_convertError(const QString& id, const QString& message)
{
    bool isNumber = false;
    const int number = id.toInt(&isNumber);
    if (!isNumber || !m_generating || sender() != m_pdfConverter.data())
        return;
    m_rendering = false;
    const int position = number / 2;
    onThumbnailReadyWithError(number, pgr::thumbs::filePath(m_unit.getId(), position, highDensity()), message);
    // The spread keeps its placeholder and the others go on (unless a receiver of the
    // progress showed another unit meanwhile).
    const quint64 generation = m_generation;
    spreadDone(position);
    if (generation == m_generation)
        generateThumb(position + 1);
}

void ThumbnailsViewQml::generateKitabooThumbs(int)
{
    if (m_position < m_spreads.size() && m_kitabooConverter) {
        const auto& spread = m_spreads.at(m_position);
        qCDebug(lcPanels) << "generateKitabooThumbs" << m_spreads.size() << m_position << spread.first.toString()
                          << spread.second.toString();
        const int first = spread.first.chapterPageIndex();
        m_kitabooConverter->convert(
            {{QStringLiteral("unitId"), m_unit.getId()},
             {QStringLiteral("pageinfo"), spread.first.pgrId() + QLatin1Char('_') + spread.second.pgrId()},
             {QStringLiteral("pageNumber"), first == -1 ? 0 : first}});
        return;
    }
    qCDebug(lcPanels) << "Routine stopped" << m_position << m_spreads.size();
    stopGeneration();
}

void ThumbnailsViewQml::on_kitImageConverted(QString path)
{
    // A converter released with the unit shown before may still answer: only the
    // current one counts.
    if (!m_generating || m_position >= m_spreads.size() || sender() != m_kitabooConverter.data())
        return;
    const quint64 generation = m_generation;
    Q_EMIT thumbGenerationProgress(m_position, int(m_spreads.size()));
    // A receiver of the progress may have shown another unit meanwhile.
    if (generation != m_generation)
        return;
    const int first = m_spreads.at(m_position).first.chapterPageIndex();
    qCDebug(lcPanels) << "generated thumb" << first;
    if (!path.isEmpty())
        onThumbnailReady(first, path);
    ++m_position;
    // The converter answers inside convert(): the next spread starts from the
    // event loop, so the chain never grows the stack. Another unit shown before
    // then has a chain of its own: this one ends there.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == m_generation)
                generateKitabooThumbs();
        },
        Qt::QueuedConnection);
}

void ThumbnailsViewQml::onThumbnailReady(int pairId, QString path)
{
    m_unrefreshed = true;
    qCDebug(lcPanels) << "   "
                      << "updating thumbnail " << pairId << path;
    if (m_model)
        m_model->setThumbnailPath(pairId, QUrl(QUrl::fromLocalFile(path).toString()));
}

void ThumbnailsViewQml::onThumbnailReadyWithError(int pairId, QString path, QString message)
{
    qCDebug(lcPanels) << "Thumbnail error." << pairId << path << message;
}
