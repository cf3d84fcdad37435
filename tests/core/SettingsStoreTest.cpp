/*
 * Exercises settings held in a process-wide map under slash-separated keys, and their exchange
 * with QSettings. The fixture redirects the platform store to one temporary folder for the suite,
 * then empties both the store and the map before each test. LoadSettings brings platform values
 * into the map; SaveSettings makes the platform store match it.
 */
#include "core/SettingsStore.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// The platform store lives under XDG_CONFIG_HOME; each test gets its own.
class SettingsStore : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    configHome = new QTemporaryDir;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()).constData(), 1);
    // Qt reads XDG_CONFIG_HOME once a process: a second run of the suite
    // (repeated, or after another suite's settings) names its folder itself.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome->path());
  }
  static void TearDownTestSuite()
  {
    delete configHome;
    configHome = nullptr;
  }
  void SetUp() override
  {
    QSettings("Varnell", "Tarsus").clear();
    // Clearing the platform store does not touch the map, which outlives each test, so its entries
    // are removed one by one.
    for (const QString& key : GetSettingsMap().keys())
      RemoveSetting(key);
  }
  static QTemporaryDir* configHome;
};
QTemporaryDir* SettingsStore::configHome = nullptr;

TEST_F(SettingsStore, KeysAreGroupPaths)
{
  EXPECT_EQ(MakeSettingsKey({"AppData", "MessageTimeouts"}, "12345"), "AppData/MessageTimeouts/12345");
  EXPECT_EQ(MakeSettingsKey({}, "name"), "name");
  EXPECT_EQ(MakeSettingsKey({"AppData"}, "/12345"), "AppData/12345");
  EXPECT_EQ(MakeSettingsKey({"AppData", "Preferences/"}, "x"), "AppData/Preferences/x");
  EXPECT_EQ(MakeSettingsKey({"a//"}, "/x"), "a//x") << "one pass: three slashes become two";
}

TEST_F(SettingsStore, MapAccess)
{
  const QStringList groups{"AppData", "MainWindow"};
  EXPECT_FALSE(HasSetting(groups, "Geometry"));
  EXPECT_EQ(GetSetting(groups, "Geometry", 7).toInt(), 7);
  // An invalid default coming back shows that the 7 passed above was returned without being
  // stored.
  EXPECT_FALSE(GetSetting(groups, "Geometry", QVariant()).isValid());
  SetSetting(groups, "Geometry", "abc");
  EXPECT_TRUE(HasSetting(groups, "Geometry"));
  EXPECT_FALSE(HasSetting({"appdata", "mainwindow"}, "geometry")) << "keys are case-sensitive";
  EXPECT_EQ(GetSetting(groups, "Geometry", 7).toString(), "abc");
  SetSetting(groups, "Geometry", "def");
  EXPECT_EQ(GetSetting(groups, "Geometry").toString(), "def");
  EXPECT_EQ(RemoveSetting("AppData/MainWindow/Geometry"), 1);
  EXPECT_EQ(RemoveSetting("AppData/MainWindow/Geometry"), 0);
}

TEST_F(SettingsStore, KeysBelowAGroup)
{
  SetSetting({"AppData", "MessageTimeouts"}, "111", 1);
  SetSetting({"AppData", "MessageTimeouts"}, "222", 2);
  SetSetting({"AppData", "MessageTimeouts", "deeper"}, "333", 3);
  SetSetting({"AppData", "Other"}, "444", 4);
  const QStringList names = GetSettingKeys({"AppData", "MessageTimeouts"});
  EXPECT_EQ(names, (QStringList{"/111", "/222", "/333"}));
  // The names carry a leading slash, which MakeSettingsKey merges with its own: "/111" becomes
  // "AppData/MessageTimeouts/111" and is removed. "/333" lacks its "deeper" level, so the key
  // built from it matches nothing and the result is 0.
  for (const QString& name : names)
    EXPECT_EQ(RemoveSetting(MakeSettingsKey({"AppData", "MessageTimeouts"}, name)), name == "/333" ? 0 : 1);
}

TEST_F(SettingsStore, RoundTripThroughThePlatformStore)
{
  {
    // The inner scope destroys this QSettings before LoadSettings runs, and its destructor writes
    // pending changes.
    QSettings store("Varnell", "Tarsus");
    store.setValue("AppData/Stale", "from an earlier run");
    store.setValue("AppData/Kept", "kept");
  }
  LoadSettings();
  EXPECT_EQ(GetSetting({"AppData"}, "Kept").toString(), "kept");
  EXPECT_EQ(RemoveSetting("AppData/Stale"), 1);
  SetSetting({"AppData", "Preferences", "Colors"}, "COLOR_PC_ACTIVE", "#123456");
  SetSetting({"AppData"}, "Transient", 1);
  RemoveSetting("AppData/Transient");
  SaveSettings();

  QSettings store("Varnell", "Tarsus");
  // An exact list proves that saving also deletes: "Stale" was in the platform store but had been
  // removed from the map, and "Transient" was gone before the save.
  EXPECT_EQ(store.allKeys(), (QStringList{"AppData/Kept", "AppData/Preferences/Colors/COLOR_PC_ACTIVE"}));
  EXPECT_EQ(store.value("AppData/Preferences/Colors/COLOR_PC_ACTIVE").toString(), "#123456");
  // Guards the redirection; without it the suite would change the user's real settings.
  EXPECT_TRUE(store.fileName().startsWith(configHome->path())) << store.fileName().toStdString();
}

TEST_F(SettingsStore, LoadReplacesValuesSetEarlier)
{
  // One key exists on both sides and one only in the map: the stored value wins for the first, and
  // the second survives the load.
  SetSetting({"AppData"}, "Version", "early");
  SetSetting({"AppData"}, "OnlyInMemory", "x");
  QSettings("Varnell", "Tarsus").setValue("AppData/Version", "stored");
  LoadSettings();
  EXPECT_EQ(GetSetting({"AppData"}, "Version").toString(), "stored");
  EXPECT_EQ(GetSetting({"AppData"}, "OnlyInMemory").toString(), "x");
}

}  // namespace
