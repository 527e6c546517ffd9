#pragma once

#include <QOperatingSystemVersion>
#include <QString>
#include <QtGlobal>

#include <functional>

// Who and what is running: version text, user agent, version notes, total memory.

// The build number of a build stamp: its absolute distance from the reference stamp.
qint64 buildNumberFromStamp(qint64 stamp);

// "4.24." followed by the build number of this build's stamp.
QString getPackageVersion();

// "PagoraX/<version> (<kernel type>; <cpu architecture>; <os name>)".
QString getUserAgent();

// Multi-line notes for the about box and --help, one fact per line.
QString getVersionNotes();

// Total main memory as the kernel reports it (bytes on Linux); logs it.
qint64 getTotalRam();

// The embedded browser's default user agent is only known to the web-engine side,
// which registers a source for it at start-up; without one the notes leave it empty.
void setWebEngineUserAgentSource(std::function<QString()> source);

// True when the running system is of the same kind as `v` and not newer (so never on Linux).
bool checkMacOSVersionIsLower(const QOperatingSystemVersion& v);
// macOS 10.7.
QOperatingSystemVersion macVersion10_7();
