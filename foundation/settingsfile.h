#pragma once

#include <QString>

// "settings.json" of the settings folder: one JSON object of string values that
// belongs to the installation (device id, interface scale), not to a user.

// Path of "settings.json" in the settings folder.
QString settingsJsonPath();

// The string value of `key`, or an empty text when the file, the key or a string
// value is missing (a file that is not a JSON object reads as an empty object).
QString getValueFromSettingsJSON(const QString& key);

// Stores `value` under `key` and writes the file back whole, in indented JSON. The
// file is replaced atomically; false (and a log line) when it could not be written.
// Broken JSON in the old file is dropped, so only the new key survives then.
bool setKeyValueInSettingsJSON(const QString& key, const QString& value);
