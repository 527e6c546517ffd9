#pragma once

#include <QSize>
#include <QString>

// Reads the header of an SWF file: its stage size. Plain ("FWS") and
// zlib-compressed ("CWS") files are understood.
class SWFInfo
{
public:
    SWFInfo() = default;

    // True when the file's header reads as an SWF header; never throws.
    bool parseFile(const QString& path);
    // The stage size in pixels (the header rectangle in twips / 20); valid after
    // a successful parseFile().
    QSize getSize() const { return m_size; }

private:
    QSize m_size;
};
