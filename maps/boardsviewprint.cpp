// The board window's printing and PDF export: the pages are grabbed from a hidden
// copy of the window into the user's temporary folder, then printed one per sheet or
// joined into a PDF file.
#include "maps/boardsviewwidget.h"

#include "dialogs/alertmanager.h"
#include "foundation/globals.h"
#include "foundation/resourcemanager.h"
#include "foundation/savedfilemodes.h"
#include "foundation/userstrings.h"
#include "guards/pdfexport.h"
#include "library/chaptergroup.h"
#include "maps/mapslog.h"
#include "maps/pictureprinting.h"
#include "maps/savefiledialog.h"
#include "maps/whiteboardsview.h"

#include <QDebug>
#include <QPixmap>
#include <QPointer>

void BoardsViewWidget::setWidgetForPrint()
{
    if (m_printCopy)
        m_printCopy->deleteLater();
    m_printCopy = new BoardsViewWidget(nullptr);
    const QList<pgr::Unit> units = m_volume.getUnits();
    if (!units.isEmpty())
        m_printCopy->openBlackboard(units.first());
    m_printCopy->hideControls();
    m_printCopy->setFixedSize(800, 600);
    // Never shown: the layout gives the drawing view the whole copy at once.
    if (m_printCopy->layout())
        m_printCopy->layout()->activate();
}

QStringList BoardsViewWidget::getImagesForPdf(bool onlyCurrent)
{
    QStringList images;
    WhiteBoardsView* copy = m_printCopy ? m_printCopy->boardView() : nullptr;
    if (!copy)
        return images;
    const QString current = m_view ? m_view->getPage().pgrId() : QString();
    const QDir tmp = pgr::ResourceManager().getTmpDir();
    if (!tmp.exists() && !QDir().mkpath(tmp.absolutePath()))
        qCWarning(pgr::lcMaps) << "no temporary folder for the board pages:" << tmp.absolutePath();
    const int count = copy->pageCount();
    for (int n = 1; n <= count; ++n) {
        if (onlyCurrent && copy->getPage().pgrId() != current) {
            copy->goToNext();
            continue;
        }
        const QString path = tmp.absoluteFilePath(QStringLiteral("board_%1.png").arg(n));
        if (m_printCopy->grab().save(path))
            images.append(path);
        else
            qCWarning(pgr::lcMaps) << "board page not saved as a picture:" << path;
        if (onlyCurrent)
            break;
        copy->goToNext();
    }
    return images;
}

int BoardsViewWidget::whatToPrint(const QString& question)
{
    MessageBoxRequest box = AlertManager::request(QStringLiteral("whatToPrint"), question);
    box.buttons = QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No;
    box.labels = {{QMessageBox::Yes, QStringLiteral("No")},
                  {QMessageBox::YesToAll, QStringLiteral("Solo questa schermata")},
                  {QMessageBox::No, QStringLiteral("Sì")}};
    // Escape and the close button mean "No" (the button labelled so), never the whole board.
    box.escapeButton = QMessageBox::Yes;
    switch (AlertManager::showBox(box)) {
    case QMessageBox::YesToAll:
        return PrintCurrentPage;
    case QMessageBox::No:
        return PrintWholeBoard;
    default:
        return PrintNothing;
    }
}

void BoardsViewWidget::on_printButton_clicked()
{
    qCInfo(pgr::lcMaps) << "Richiesta di stampa su stampante";
    if (!m_view)
        return;
    setWidgetForPrint();
    // The question and the print dialog wait in their own event loops, in which the
    // window may be closed (its page left, the content stack closed): once it is gone,
    // nothing of it is touched and nothing is printed.
    const QPointer<BoardsViewWidget> alive(this);
    const int answer = whatToPrint(QStringLiteral("Vuoi stampare tutta la lavagna?"));
    if (!alive || answer == PrintNothing)
        return;
    const bool printed = printPictures(
        [alive, answer] { return alive ? alive->getImagesForPdf(answer == PrintCurrentPage) : QStringList(); });
    if (printed && alive && m_view)
        Q_EMIT printEvent(m_volume.getIsbn(), ChapterEventInfo(), QStringLiteral("board"), m_view->getPage().pgrId());
}

void BoardsViewWidget::on_pdfButton_clicked()
{
    qCInfo(pgr::lcMaps) << "Richiesta di stampa in pdf";
    const QString folder = Globals::dvdMode ? SaveFileDialog::desktopFolder() : QString();
    if (!m_view)
        return;
    setWidgetForPrint();
    // As for printing: the window may be closed while the question or the file dialog waits.
    const QPointer<BoardsViewWidget> alive(this);
    const int answer = whatToPrint(QStringLiteral("Vuoi esportare in PDF tutta la lavagna?"));
    if (!alive || answer == PrintNothing)
        return;
    QString fileName = SaveFileDialog::choose(this, QStringLiteral("Esporta in formato pdf..."), folder,
                                              QStringLiteral("PDF (*.pdf);;Tutti i file (*)"));
    if (!alive || fileName.isEmpty())
        return;
    if (!fileName.endsWith(QLatin1String(".pdf")))
        fileName += QStringLiteral(".pdf");
    const QStringList images = getImagesForPdf(answer == PrintCurrentPage);
    const pgr::SavedFileModes modes(fileName);
    if (!images.isEmpty() && printPdf(images, fileName)) {
        modes.apply();
        AlertManager::showCustomError(QStringLiteral("Esportazione completata!"));
    } else {
        AlertManager::showCustomError(UserStrings::PDF_EXPORT_ERROR_MESSAGE);
    }
}
