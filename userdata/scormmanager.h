#pragma once

#include "userdata/scormdatamodel.h"

#include <QMap>
#include <QString>
#include <QVariant>

// Keeps a SCORM activity's data between openings, as one exercise answer row of
// type "scorm" keyed by the pgrid of the page item that holds the activity.
class ScormManager
{
public:
    static ScormDataModel load(const QMap<QString, QVariant>& map);
    static void save(ScormDataModel model);
};
