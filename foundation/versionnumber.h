#pragma once

#include <QString>

// A dotted version of two to four decimal groups, compared group by group.
// With three groups the third one is the build number ("4.24.123" is 4.24.0.123).
class VersionNumber
{
public:
    // An invalid text gives 0.0.0.0 (the lowest version) and a warning line.
    explicit VersionNumber(const QString& text);

    static bool isVersionValid(const QString& text);
    void mapVersionToVariables(const QString& text);

    bool operator==(const VersionNumber& other) const;
    bool operator<(const VersionNumber& other) const;
    bool operator<=(const VersionNumber& other) const;
    bool operator>(const VersionNumber& other) const;

    int major = 0;
    int minor = 0;
    int patch = 0;
    int build = 0;
};
