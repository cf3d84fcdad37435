/*
 * Holds the settings in one in-memory map, created on first use. Loading copies the platform store
 * into it, the accessors work on the map alone, and saving replaces the store's contents with it.
 * A change therefore lasts beyond the run only if SaveSettings follows.
 */
#include "core/SettingsStore.h"

#include "core/AppInfo.h"

#include <QSettings>

namespace {

SettingsMap& Map()
{
  static SettingsMap map;
  return map;
}

// Organisation and application of the store, fixed whatever Qt's own names are.
QSettings* OpenStore()
{
  return new QSettings(GetMakerName(), "Tarsus");
}

}  // namespace

const SettingsMap& GetSettingsMap()
{
  return Map();
}

// Merges into the map without emptying it: stored values replace those of the same key, and keys
// the store lacks stay.
void LoadSettings()
{
  QScopedPointer<QSettings> store(OpenStore());
  for (const QString& key : store->allKeys())
    Map()[key] = store->value(key);
}

void SaveSettings()
{
  QScopedPointer<QSettings> store(OpenStore());
  // Cleared first, so keys removed from the map during the run disappear.
  store->clear();
  for (auto it = Map().cbegin(); it != Map().cend(); ++it)
    store->setValue(it.key(), it.value());
  store->sync();
}

QString MakeSettingsKey(const QStringList& groups, const QString& name)
{
  // Each group gets a slash after it, so a group that already ends in one makes a double: {"A/",
  // "B"} with "c" gives "A//B/c", then "A/B/c".
  QString key;
  for (const QString& group : groups)
    key += group + '/';
  key += name;
  // One left-to-right pass: "//" becomes "/", "///" becomes "//".
  return key.replace("//", "/");
}

void SetSetting(const QStringList& groups, const QString& name, const QVariant& value)
{
  Map()[MakeSettingsKey(groups, name)] = value;
}

QVariant GetSetting(const QStringList& groups, const QString& name, const QVariant& fallback)
{
  // Testing for the key rather than the value means that a stored null variant is returned as it
  // is, not replaced by the fallback.
  const auto it = Map().constFind(MakeSettingsKey(groups, name));
  return it == Map().cend() ? fallback : it.value();
}

bool HasSetting(const QStringList& groups, const QString& name)
{
  return Map().contains(MakeSettingsKey(groups, name));
}

QStringList GetSettingKeys(const QStringList& groups)
{
  const QString prefix = MakeSettingsKey(groups, QString());
  QStringList names;
  for (auto it = Map().cbegin(); it != Map().cend(); ++it) {
    if (it.key().contains(prefix))
      names.append(it.key().mid(it.key().lastIndexOf('/')));
  }
  return names;
}

// Takes the complete key as MakeSettingsKey builds it and returns the number of entries removed, 0
// when there was none.
int RemoveSetting(const QString& key)
{
  return Map().remove(key);
}
