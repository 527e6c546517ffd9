#pragma once

#include <QString>

// The device id of the installation, kept under "machineID" in "settings.json".

// The device id: computed once per process (thread-safe), read from "settings.json"
// or, the first time, generated and stored there. Never empty.
QString getMachineId();

// A fresh id: the operating system's machine id, else the fallback id.
QString generateMachineId();

// The operating system's machine id (on Linux the D-Bus machine id), or empty.
QString generateOSMachineId();

// The D-Bus machine id read from `path`, trimmed; empty when the file is missing.
QString generateLinuxMachineId(const QString& path = QStringLiteral("/var/lib/dbus/machine-id"));

// Qt's unique machine id, else a new random record id.
QString generateFallbackMachineId();

// Drops the id cached by getMachineId(), so that the next call reads "settings.json"
// again (used when the settings folder changes, as between tests).
void forgetCachedMachineId();
