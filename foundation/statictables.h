#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Constant tables and texts read by several subsystems. They are built while the
// program loads and never written afterwards (except pgr::lastViewedPage).

// Italian label of each annotation tool, shown by the tool palette. A tool name
// without an entry ("select", "hand", ...) has an empty label.
inline const QHash<QString, QString> TOOL_LABELS = {
    {QStringLiteral("pen"), QStringLiteral("matita")},
    {QStringLiteral("hiliter"), QStringLiteral("evidenziatore")},
    {QStringLiteral("box"), QStringLiteral("rettangolo")},
    {QStringLiteral("circle"), QStringLiteral("cerchio")},
    {QStringLiteral("line"), QStringLiteral("linea")},
    {QStringLiteral("arrow"), QStringLiteral("freccia")},
    {QStringLiteral("gum"), QStringLiteral("gomma")},
    {QStringLiteral("clipping"), QStringLiteral("ritaglio")},
    {QStringLiteral("mediaclipping"), QStringLiteral("cattura media")},
    {QStringLiteral("textarea"), QStringLiteral("area di testo")},
    {QStringLiteral("note"), QStringLiteral("note")},
    {QStringLiteral("linker"), QStringLiteral("link")},
    {QStringLiteral("delete"), QStringLiteral("cancella tutto")},
    {QStringLiteral("print"), QStringLiteral("stampa")},
};

// The publisher's support page (https).
extern const QString SUPPORT_URL;
// The publisher's web concept maps (no trailing slash) and the help article on the
// teacher's edition.
extern const QString WEB_MAPS_URL;
extern const QString EDI_HELP_URL;

// The publisher's web portals that open in the system browser, each "://" and a host.
extern const QStringList LINK_TO_OPEN_EXTERNALLY;

// Whether `link` leads to one of the portals of LINK_TO_OPEN_EXTERNALLY. The link is
// parsed: it matches when its scheme is http or https and its host is one of the
// listed hosts (any path). A listed host that merely appears somewhere in the text
// (in a query, in another host's name) does not match.
bool isLinkToOpenExternally(const QString& link);

// Format of the user agent: version, kernel type, CPU architecture, OS name.
extern const QString USER_AGENT_FORMAT;

namespace pgr {
// Identifier of the last viewed page of the unit whose thumbnails are shown.
extern QString lastViewedPage;
} // namespace pgr
