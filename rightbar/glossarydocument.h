#pragma once

#include <QHash>
#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

// The document that shows a glossary entry's text. The text is HTML out of the
// glossary's file, so what it refers to is looked up here and nowhere else:
// pictures written into the text ("data:" addresses), and pictures and style
// sheets that are files inside the glossary's own folder, each within a size
// bound. Anything else (a file elsewhere on the disk, a device, a link out of
// the folder, a network address) shows as an empty picture or no style: an
// entry never reads a file the glossary did not bring.
class GlossaryDocument : public QTextDocument
{
    Q_OBJECT

public:
    // The largest file an entry may show, and the largest side of a picture.
    static constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
    static constexpr int kMaxPictureSide = 4096;

    explicit GlossaryDocument(QObject* parent = nullptr);

    // The folder of the open glossary's files; empty: no file is read at all.
    void setFolder(const QString& folder);
    QString folder() const { return m_folder; }
    // Lets go of the pictures and style sheets read for the entry on show; called
    // before the next entry's text is set, so that only one entry's are held.
    void forgetResources();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QVariant picture(const QUrl& name) const;
    QVariant styleSheet(const QUrl& name) const;
    // The bytes of the file `name` names inside the folder; false when it lies
    // elsewhere, is no plain file or is larger than the bound.
    bool readFromFolder(const QUrl& name, QByteArray* bytes) const;

    QString m_folder;
    QHash<QPair<int, QUrl>, QVariant> m_loaded;
};
