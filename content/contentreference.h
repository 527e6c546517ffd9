#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace pgr {

// Where the reader is: the selected book, the open unit, the label of the page on show
// and a few flags of the reading screen, shared by widgets that do not know each other.
class ContentReference
{
public:
    static ContentReference& getInstance();

    void setSelectedBook(const QString& isbn) { m_selectedBook = isbn; }
    QString getSelectedBook() const { return m_selectedBook; }
    void setPage(QString label);
    QString getPage() const;
    void addIsbn(const QString& isbn);
    void removeIsbn(int& index);
    bool contains(const QString& isbn) const { return m_isbns.contains(isbn); }
    QList<QString> isbnBooks() const { return m_isbns; }
    void setUnit(int unit) { m_unit = unit; }
    int getUnit() const { return m_unit; }
    void setDashBoardFullScreenMode(bool on) { m_dashBoardFullScreen = on; }
    bool getDashBoardFullScreenMode() const { return m_dashBoardFullScreen; }
    void setContentReference(int unit, int page) { m_reopen = {unit, page}; }
    QPair<int, int> getContentReference() const { return m_reopen; }
    void setUnitPgrid(QString pgrid) { m_unitPgrid = std::move(pgrid); }
    QString getUnitPgrid() const { return m_unitPgrid; }
    void setUnitCloudName(QString name) { m_unitCloudName = std::move(name); }
    QString getUnitCloudName() const { return m_unitCloudName; }
    void setHasCalloutToOpen(bool on) { m_hasCalloutToOpen = on; }
    bool getHasCalloutToOpen() const { return m_hasCalloutToOpen; }

    // The page pgrid of a legacy page reference ("book<ISBN>/type.<unit>.<page>"),
    // as older annotations in the cloud carry it; a reference without "type." is
    // a page pgrid already. Empty when the reference names no known page.
    QString getPageReference(QString reference) const;

private:
    ContentReference() = default;
    QString m_selectedBook = QLatin1String("");
    QString m_page;
    QList<QString> m_isbns;
    int m_unit = -1;
    bool m_dashBoardFullScreen = false;
    QPair<int, int> m_reopen{0, 0};
    QString m_unitPgrid;
    QString m_unitCloudName;
    bool m_hasCalloutToOpen = false;
};

} // namespace pgr
