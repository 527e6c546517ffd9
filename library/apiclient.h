#pragma once

#include <QObject>

// What the library needs of the REST client, which is built by a later library:
// the online state and its change signal. The REST client derives from this
// class; the most recently built client is reachable through instance().
class ApiClient : public QObject
{
    Q_OBJECT

public:
    explicit ApiClient(QObject* parent = nullptr);
    ~ApiClient() override;

    // The live client, or null before one is built.
    static ApiClient* instance();

    virtual bool online() const = 0;

Q_SIGNALS:
    void onlineChanged();
};
