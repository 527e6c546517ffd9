/*
 * Names the object so that findChild() can locate it.
 */
#include "dialogs/readingrequests.h"

ReadingRequests::ReadingRequests(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("readingRequests"));
}

ReadingRequests::~ReadingRequests() = default;
