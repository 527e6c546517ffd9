#pragma once

#include "contentwindows/contentwindowfactory.h"

#include <QString>
#include <QWidget>

// The floating glossary window of the reading screen, as the screen uses it. The
// info panels derive their window from this class and register it
// (ContentWindowFactory); the screen creates it on the first glossary request.
class GlossaryWindowInterface : public QWidget, public ContentWindowFactory<GlossaryWindowInterface>
{
    Q_OBJECT

public:
    explicit GlossaryWindowInterface(QWidget* parent = nullptr);
    ~GlossaryWindowInterface() override;

    // Shows the book's glossary at the term.
    virtual void openGlossary(int volumeId, const QString& term) = 0;

Q_SIGNALS:
    void glossaryClosed();
    // A word's audio (path, title).
    void openAudioPlayer(QString path, QString title);
};
