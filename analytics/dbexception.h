#pragma once

#include <QException>
#include <QString>

namespace analytics {

// The failure of an operation on the analytics queue: the operation's name, " - "
// and the driver's error text ("EventRow::count() - no such table: eventqueue").
class DbException : public QException
{
public:
    explicit DbException(QString message) : m_message(std::move(message)) {}
    ~DbException() override;

    void raise() const override { throw *this; }
    DbException* clone() const override { return new DbException(*this); }

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace analytics
