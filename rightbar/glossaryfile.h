#pragma once

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QString>

// The entries of one glossary as its "glossary.xml" gives them: every "item" in
// document order with its "titolo", the CDATA text of its first "descrizione" and
// its "file" of audio below the glossary's "assets" folder, and the text of the
// first "splash". An entry is reached by its title; of two items with one title
// the later gives the text and the audio of both. A text whose HTML nests deeper
// than any glossary's reads empty.
class GlossaryFile
{
public:
    // Replaces the entries with those of the file; a missing or malformed file
    // gives none (and no splash).
    void read(const QString& path);

    bool hasSplash() const;
    // The CDATA text of the first splash below the root; empty without one.
    QString splashText() const;
    const QList<QString>& titles() const { return m_titles; }
    QString description(const QString& title) const { return m_descriptions.value(title); }
    // The entry's audio file relative to "assets/"; empty when it has none.
    QString audioFile(const QString& title) const { return m_audioFiles.value(title); }

private:
    QString m_path;
    QDomElement m_root;
    QList<QString> m_titles;
    QMap<QString, QString> m_descriptions;
    QMap<QString, QString> m_audioFiles;
};
