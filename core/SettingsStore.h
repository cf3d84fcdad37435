// The settings map: every persistent per-user setting, read whole from the
// platform store when the main window is built and written back whole at exit.
// GUI thread only.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

using SettingsMap = QMap<QString, QVariant>;

// The process-wide map, for code that walks it whole.
const SettingsMap& GetSettingsMap();

void LoadSettings();
void SaveSettings();

QString MakeSettingsKey(const QStringList& groups, const QString& name);
void SetSetting(const QStringList& groups, const QString& name, const QVariant& value);
QVariant GetSetting(const QStringList& groups, const QString& name, const QVariant& fallback = QVariant());
bool HasSetting(const QStringList& groups, const QString& name);
QStringList GetSettingKeys(const QStringList& groups);
int RemoveSetting(const QString& key);
