#pragma once

#include <QString>

// One SCORM activity as the content stack runs it: book ISBN, unit pgrid, item
// pgrid, activity address and the activity's own saved data. Kept beside the
// store that fills it, so the content stack and the store share one value.
class ScormDataModel
{
public:
    ScormDataModel() = default;
    ScormDataModel(const QString& isbn, const QString& unitPgrid, const QString& id, const QString& url,
                   const QString& data)
        : m_id(id), m_url(url), m_unitPgrid(unitPgrid), m_isbn(isbn), m_data(data)
    {
    }

    QString id() const { return m_id; }
    QString url() const { return m_url; }
    QString unitPgrid() const { return m_unitPgrid; }
    QString isbn() const { return m_isbn; }
    QString data() const { return m_data; }
    // Replaces the activity's saved data.
    void update(const QString& data) { m_data = data; }

private:
    QString m_id;
    QString m_url;
    QString m_unitPgrid;
    QString m_isbn;
    QString m_data;
};
