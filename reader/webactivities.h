#pragma once

#include "contentwindows/contentwidget.h"
#include "userdata/scormdatamodel.h"

#include <QString>
#include <QTimer>

class QResizeEvent;
class QWebEngineView;

// A SCORM activity in the content stack: the local web app "scorm-wrapper" runs the
// activity's package in an inner frame, gets the state stored from the last time
// and hands the new state back ("pg".sendDataToApp) when it is asked to unload. The
// state is kept as the user's answer of the activity.
class ScormActityWidget : public ContentWidget
{
    Q_OBJECT

public:
    explicit ScormActityWidget(QWidget* parent = nullptr);
    ~ScormActityWidget() override;

    void openScormActivity(const ScormDataModel& model);
    const ScormDataModel& model() const { return m_model; }
    QWebEngineView* view() const { return m_view; }
    // The script run in the wrapper after every load (the activity and its state as
    // literals of the page's script).
    QString openPopupScript() const;

public Q_SLOTS:
    // Asks the page to unload; answered by one contentSaved(): with the page's data,
    // or after 5000 ms without it.
    void saveContentAndCloseWidget() override;
    // Asks the page for its state, stores it, answers contentSaveComplete().
    void saveContent() override;
    // Asks the page for its state and stores it when it comes; answers nothing.
    void storeWithoutAsking() override;
    // The page's state (called by the page on "pg").
    void sendDataToApp(const QString& data);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void endCloseRequest();
    void store(const QString& data);
    // Asks the page for its state and stores it; with `answer`, contentSaveComplete().
    void requestState(bool answer);

    QWebEngineView* m_view = nullptr;
    ScormDataModel m_model;
    QTimer m_fallback;
    // Close requests waiting for the page's answer (or the fallback).
    int m_pendingCloses = 0;
};

// A YouTube video in the content stack, played by the local web app "youtube-wrapper"
// served over the local server (so that the page has an HTTP origin).
class YoutubeVideoWidget : public ContentWidget
{
    Q_OBJECT

public:
    YoutubeVideoWidget(const QString& videoId, QWidget* parent = nullptr);
    ~YoutubeVideoWidget() override;

    QWebEngineView* view() const { return m_view; }

public Q_SLOTS:
    void saveContentAndCloseWidget() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineView* m_view = nullptr;
};
