/*
 * Chains the screen's own request signals into its ReadingRequests object at construction, so
 * whoever listens there needs no connection to the screen itself.
 */
#include "reader/readingpage.h"

ReadingPage::ReadingPage(QWidget* parent) : IPagoraView(parent), m_requests(new ReadingRequests(this))
{
    ReadingRequests* requests = m_requests;
    // The shorter overloads are padded to the four-argument form: names and unit alone go on with
    // false and no suffixes. With `requests` as context, the connection ends before the captured
    // pointer can dangle.
    connect(this, qOverload<QList<QString>, pgr::Unit>(&ReadingPage::resource404NotFound), requests,
            [requests](const QList<QString>& names, const pgr::Unit& unit) {
                Q_EMIT requests->resource404NotFound(names, unit, false, {});
            });
    connect(this, qOverload<QList<QString>, pgr::Unit, bool>(&ReadingPage::resource404NotFound), requests,
            [requests](const QList<QString>& names, const pgr::Unit& unit, bool skipAsk) {
                Q_EMIT requests->resource404NotFound(names, unit, skipAsk, {});
            });
    // Here the arguments already match, so signal connects straight to signal.
    connect(this, qOverload<QList<QString>, pgr::Unit, bool, QStringList>(&ReadingPage::resource404NotFound), requests,
            &ReadingRequests::resource404NotFound);
    connect(this, &ReadingPage::openAudioRequested, requests, &ReadingRequests::openAudioRequested);
    connect(this, &ReadingPage::performClipAnimation, requests, &ReadingRequests::performClipAnimation);
}

ReadingPage::~ReadingPage() = default;
