#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// One info popup of a book (credits, help and other extra contents of the whole
// volume), as the book description readers list it.
class InfoPopup
{
public:
    enum PopupType {
        NewPopup = 0,  // a value not read from a book
        BookPopup = 1, // read from a book description
    };

    QString type() const { return m_type; }
    void setType(const QString& type) { m_type = type; }
    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    // One text per content: its tag name, ":" and its file.
    QStringList contents() const { return m_contents; }
    void setContents(const QStringList& contents) { m_contents = contents; }
    PopupType format() const { return m_format; }
    void setFormat(PopupType format) { m_format = format; }
    int id() const { return m_id; }
    void setId(int id) { m_id = id; }

private:
    QString m_type;
    QString m_text;
    QStringList m_contents;
    PopupType m_format = NewPopup;
    int m_id = -1;
};

Q_DECLARE_METATYPE(InfoPopup)
