#pragma once

#include "guards/shownfolders.h"

#include <QString>

namespace pgr::test {

// A folder a test's views may show, for as long as the test holds it: the list every
// view asks at each file is left as the test found it, so a later test's cost does not
// grow with the folders of the tests before it.
class ShownFolder
{
public:
    explicit ShownFolder(QString folder) : m_folder(std::move(folder)) { pgr::addShownFolder(m_folder); }
    ~ShownFolder() { pgr::removeShownFolder(m_folder); }
    ShownFolder(const ShownFolder&) = delete;
    ShownFolder& operator=(const ShownFolder&) = delete;

private:
    QString m_folder;
};

} // namespace pgr::test
