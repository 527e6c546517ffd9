#pragma once

#include <QLoggingCategory>

// The log lines of the sign-in and the session: "pgr.account", so that
// QT_LOGGING_RULES="pgr.account.debug=false" silences its debug lines. Defined here
// once for every target of the folder, whichever of them the file belongs to.
inline const QLoggingCategory& lcAccount()
{
    static const QLoggingCategory category("pgr.account");
    return category;
}
