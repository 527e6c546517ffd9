#pragma once

// A print gateway for the tests of the maps and the boards: it prints into a PDF
// file, or refuses as a user or a system would.

#include "maps/pictureprinting.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QString>

#include <functional>
#include <memory>

namespace pgr::test {

// A printer that cannot start a second page (out of paper, a job cancelled at the printer).
class OnePagePdfWriter : public QPdfWriter
{
public:
    using QPdfWriter::QPdfWriter;
    bool newPage() override { return false; }
};

// Prints into a PDF file, or refuses as a user or a system would.
class PdfPrintGateway : public PrintGateway
{
public:
    explicit PdfPrintGateway(QString path) : m_path(std::move(path)) { PrintGateway::install(this); }
    ~PdfPrintGateway() override { PrintGateway::install(nullptr); }
    bool hasPrinters() const override { return printers; }
    std::unique_ptr<QPagedPaintDevice> choosePrinter() override
    {
        ++asked;
        // What happens while the user reads the print dialog.
        if (whileChoosing)
            whileChoosing();
        if (cancel)
            return nullptr;
        auto writer = onePage ? std::make_unique<OnePagePdfWriter>(m_path) : std::make_unique<QPdfWriter>(m_path);
        writer->setPageSize(QPageSize(QPageSize::A4));
        writer->setPageOrientation(QPageLayout::Portrait);
        writer->setResolution(72);
        return writer;
    }
    bool printers = true;
    bool cancel = false;
    bool onePage = false;
    std::function<void()> whileChoosing;
    int asked = 0;

private:
    QString m_path;
};

} // namespace pgr::test
