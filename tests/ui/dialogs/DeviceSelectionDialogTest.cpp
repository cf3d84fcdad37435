// The device selection dialog over the probe stand-in's database and over
// generated databases served through the call log: rows, filters, sorting,
// the settings block, the modal entry and the model under the model tester.
#include "ui/dialogs/DeviceDataModel.h"
#include "ui/dialogs/DeviceDataProxyModel.h"
#include "ui/dialogs/DeviceItemDelegate.h"
#include "ui/dialogs/DeviceSelectionDialog.h"

#include "device/Device.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"
#include "tests/device/TargetSession.h"
#include "tests/support/ModalAnswer.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <string>
#include <vector>

namespace tarsus::test::devsel {

// The admitted devices of the stand-in, in database order (entry 0 is its placeholder).
const QStringList kStandInDevices = {"MK66FN2M0XXX18", "STM32F407VG",  "MKL25Z128xxx4", "nRF5340_xxAA_APP",
                                     "LPC1768",        "STM32F746NG", "MPS2-AN386",    "MK66 Demo Board"};

// The device names of the proxy's rows below the filter row, and the filter row's texts.
QStringList ShownDevices(const CDeviceSelectionDialog& dialog)
{
  QStringList names;
  const QAbstractItemModel* proxy = dialog.GetProxy();
  for (int row = 1; row < proxy->rowCount(); ++row)
    names.append(proxy->index(row, CDeviceDataModel::COL_DEVICE).data().toString());
  return names;
}

QString FilterRow(const CDeviceSelectionDialog& dialog)
{
  QStringList cells;
  for (int column = 0; column < CDeviceDataModel::COL_COUNT; ++column)
    cells.append(dialog.GetProxy()->index(0, column).data().toString());
  return cells.join('|');
}

// A generated database: records built from a table of names, manufacturers
// and cores; every record query is counted.
struct GeneratedDevice {
  std::string name;
  std::string manufacturer;
  U32 core;
  U32 flashSize;
  U32 ramSize;
};
std::vector<GeneratedDevice> g_devices;
int g_recordCalls = 0;

// Follows the probe call's two uses: a null record with index -1 returns the number of devices, a
// valid index fills the record and returns 0. Only filled records are counted, so size queries and
// bad indexes leave g_recordCalls alone.
int GeneratedGetInfo(int index, KESTREL_DEVICE_INFO* info)
{
  if (!info)
    return index == -1 ? int(g_devices.size()) : -1;
  if (index < 0 || index >= int(g_devices.size()))
    return -1;
  ++g_recordCalls;
  const GeneratedDevice& d = g_devices[size_t(index)];
  // The name pointers lead into g_devices, so they hold only until the next Serve replaces the
  // vector.
  info->sName = d.name.c_str();
  info->sManu = d.manufacturer.c_str();
  info->Core = d.core;
  info->FlashSize = d.flashSize;
  info->RAMSize = d.ramSize;
  return 0;
}

// A name that fills the 64-byte buffer comes without its terminator.
void GeneratedCoreName(U32 core, char* text, int size)
{
  // Other cores are named by their top byte: 0x020000FF becomes "Core-2".
  std::string name = core == 0x0E0400FF ? "Cortex-M4" : "Core-" + std::to_string(core >> 24);
  if (core == 0x0E0700FF)
    name = std::string(100, 'L');
  // Writes exactly size characters. A short name is padded with zeros, while the 100 letters of
  // core 0x0E0700FF fill the whole buffer and leave no room for a zero, so the reader has to end
  // the text itself.
  for (int i = 0; i < size; ++i)
    text[i] = i < int(name.size()) ? name[size_t(i)] : '\0';
}

// Each test builds its own dialog, but the device object behind it is shared by all of them. The
// fixture therefore refreshes that object before every test, and again whenever a test swaps the
// database.
class DeviceSelection : public testing::Test {
protected:
  void SetUp() override
  {
    // An earlier test may have served a generated database, so the count and the core list are
    // taken anew from the calls now in place.
    CDevice::Instance()->UpdateKestrelNumDevices();
    CDevice::Instance()->UpdateSupportedCoresList();
  }
  // Serves the devices instead of the stand-in's database.
  void Serve(std::vector<GeneratedDevice> devices)
  {
    // The devices are stored before the calls are replaced and the device object is refreshed,
    // because the refresh already asks for the new database. The test calling this keeps a
    // ProbeCallLog alive around it.
    g_devices = std::move(devices);
    g_recordCalls = 0;
    device_test::ProbeCallLog::Replace(&ProbeCalls::DeviceGetInfo, &GeneratedGetInfo);
    device_test::ProbeCallLog::Replace(&ProbeCalls::Core2CoreName, &GeneratedCoreName);
    CDevice::Instance()->UpdateKestrelNumDevices();
    CDevice::Instance()->UpdateSupportedCoresList();
  }
  void SetDeviceFilter(CDeviceSelectionDialog& dialog, int column, const QString& text)
  {
    // Filters are set by writing into row 0 of the proxy, the way an editor commits its text, so
    // this also covers setData and not just the filter behind it.
    dialog.GetProxy()->setData(dialog.GetProxy()->index(0, column), text);
  }
};

TEST_F(DeviceSelection, ListsTheFilterRowThenEveryAdmittedDeviceInDatabaseOrder)
{
  CDeviceSelectionDialog dialog;
  dialog.LoadDevices();
  EXPECT_EQ(FilterRow(dialog), "*|*|*|*|*|*");
  EXPECT_EQ(ShownDevices(dialog), kStandInDevices);
  const QAbstractItemModel* proxy = dialog.GetProxy();
  QStringList first;
  for (int column = 0; column < CDeviceDataModel::COL_COUNT; ++column)
    first.append(proxy->index(1, column).data().toString());
  EXPECT_EQ(first.join('|'), "NXP|MK66FN2M0XXX18|Cortex-M4|1|2.048 MB|256 KB");
  // Device rows are not selectable through their item flags; the chosen device is kept by the
  // model and set by SetSelectedDevice. The filter row must be editable, as filters are typed into
  // its cells.
  EXPECT_FALSE(proxy->flags(proxy->index(1, 0)) & Qt::ItemIsSelectable);
  EXPECT_TRUE(proxy->flags(proxy->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(DeviceSelection, DeviceFiltersMatchEndsBeginningsAndFragmentsInAnyCase)
{
  // A leading asterisk asks for an ending, a trailing one for a beginning, and a text without
  // either for a fragment anywhere. "F4*7" would fit STM32F407VG if the inner asterisk were a
  // wildcard, so its empty result shows that it is not. A lone asterisk and an empty text both
  // admit everything.
  const struct {
    const char* pattern;
    QStringList shown;
  } cases[] = {
    {"*VG", {"STM32F407VG"}},
    {"*vg", {"STM32F407VG"}},
    {"STM32*", {"STM32F407VG", "STM32F746NG"}},
    {"stm32*", {"STM32F407VG", "STM32F746NG"}},
    {"k66", {"MK66FN2M0XXX18", "MK66 Demo Board"}},
    {"K66", {"MK66FN2M0XXX18", "MK66 Demo Board"}},
    {"F4*7", {}},  // an inner asterisk is a plain character
    {"*", kStandInDevices},
    {"", kStandInDevices},
  };
  CDeviceSelectionDialog dialog;
  dialog.LoadDevices();
  for (const auto& c : cases) {
    // One dialog serves all cases, so each pattern also has to replace the one before it
    // completely.
    SetDeviceFilter(dialog, CDeviceDataModel::COL_DEVICE, c.pattern);
    EXPECT_EQ(ShownDevices(dialog), c.shown) << c.pattern;
  }
}

TEST_F(DeviceSelection, ManufacturerChosenFromItsComboBox)
{
  CDeviceSelectionDialog dialog;
  dialog.LoadDevices();
  dialog.show();
  // Manufacturers are sorted without regard to case: "Nordic Semi" comes before "NXP" because o
  // precedes x, whereas a plain character comparison would put the capital X first.
  EXPECT_EQ(dialog.GetModel()->GetManufacturers(), QStringList({"ARM", "Nordic Semi", "NXP", "ST"}));
  QTableView* view = dialog.GetView();
  // The device filter that opened with the dialog closes, as when it loses the focus.
  auto* deviceFilter = view->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(deviceFilter, nullptr);
  emit dialog.GetDelegate()->closeEditor(deviceFilter);
  // Stepping onto a device row first makes the next line a real change of the current cell, which
  // is what opens the filter's editor.
  view->setCurrentIndex(dialog.GetProxy()->index(1, CDeviceDataModel::COL_MANUFACTURER));
  view->setCurrentIndex(dialog.GetProxy()->index(0, CDeviceDataModel::COL_MANUFACTURER));
  QComboBox* box = nullptr;
  // Other combo boxes may still be children of the viewport, so the visible one is taken as the
  // open editor.
  for (QComboBox* child : view->viewport()->findChildren<QComboBox*>()) {
    if (child->isVisible())
      box = child;
  }
  ASSERT_NE(box, nullptr);
  QStringList items;
  for (int i = 0; i < box->count(); ++i)
    items.append(box->itemText(i));
  // The box offers the model's manufacturers with "*" ahead of them, the entry that lifts the
  // filter.
  EXPECT_EQ(items, QStringList({"*", "ARM", "Nordic Semi", "NXP", "ST"}));
  box->setCurrentIndex(box->findText("ST"));
  // The 5 ms timer's slot, driven directly.
  dialog.GetDelegate()->UpdateFilter();
  EXPECT_EQ(ShownDevices(dialog), QStringList({"STM32F407VG", "STM32F746NG"}));
  EXPECT_EQ(dialog.GetProxy()->index(0, 0).data().toString(), "ST");
  dialog.hide();
}

TEST_F(DeviceSelection, FilterRowStaysFirstInBothSortOrders)
{
  CDeviceSelectionDialog dialog;
  dialog.LoadDevices();
  // The expected order is computed rather than written out, ignoring case: nRF5340_xxAA_APP
  // belongs between MPS2-AN386 and STM32F407VG, while a case-sensitive sort would put it last.
  QStringList sorted = kStandInDevices;
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  dialog.GetProxy()->sort(CDeviceDataModel::COL_DEVICE, Qt::AscendingOrder);
  EXPECT_EQ(FilterRow(dialog), "*|*|*|*|*|*");
  EXPECT_EQ(ShownDevices(dialog), sorted);
  dialog.GetProxy()->sort(CDeviceDataModel::COL_DEVICE, Qt::DescendingOrder);
  EXPECT_EQ(FilterRow(dialog), "*|*|*|*|*|*");
  // Reversing the ascending list is enough for the descending order because no two names are
  // equal.
  std::reverse(sorted.begin(), sorted.end());
  EXPECT_EQ(ShownDevices(dialog), sorted);
  // Sizes are numbers behind formatted texts; here only the filter row's place is checked, not the
  // order of the devices.
  dialog.GetProxy()->sort(CDeviceDataModel::COL_FLASH_SIZE, Qt::DescendingOrder);
  EXPECT_EQ(FilterRow(dialog), "*|*|*|*|*|*");
}

TEST_F(DeviceSelection, FormatSize)
{
  // Bytes are cut to whole units of 1024, and from 1000 of these on the text is in MB, divided by
  // 1000. So 2097152 gives 2048 and "2.048 MB", 1024000 gives exactly 1000 and "1 MB", and 1023999
  // is cut to 999 and stays in KB. The largest value gives 4194303, shown as "4194.3 MB".
  const struct {
    U32 bytes;
    const char* text;
  } cases[] = {{2097152, "2.048 MB"}, {524288, "512 KB"}, {1024000, "1 MB"}, {1023999, "999 KB"},
               {0, "0 KB"},          {0xFFFFFFFF, "4194.3 MB"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CDeviceDataModel::FormatSize(c.bytes), c.text) << c.bytes;
  }
}

TEST_F(DeviceSelection, SettingsBlockPresetsDeviceCoreAndByteOrder)
{
  // The cases cover decimal and hexadecimal numbers and both kinds of quotes. The third shows that
  // a name in the wrong case selects nothing, that a missing byte order leaves index 0, and that
  // core index 3 leaves the core box without a choice. In the last, a tag that is never closed is
  // ignored and the defaults stay.
  const struct {
    const char* block;
    const char* selected;
    int endian;
    int core;
  } cases[] = {
    {"<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n<DeviceName>'LPC1768'</DeviceName>\n</TargetDevice>",
     "LPC1768", 1, 0},
    {"<TargetDevice>\n<CoreIndex>0x0</CoreIndex>\n<Endian>0x0</Endian>\n<DeviceName>\"STM32F407VG\"</DeviceName>\n"
     "</TargetDevice>",
     "STM32F407VG", 0, 0},
    {"<TargetDevice><CoreIndex>3</CoreIndex><DeviceName>\"stm32f407vg\"</DeviceName></TargetDevice>", "", 0, -1},
    {"<DeviceName>LPC1768", "", 0, 0},
  };
  for (const auto& c : cases) {
    CDeviceSelectionDialog dialog;
    dialog.LoadDevices();
    dialog.ApplyTargetDeviceSettings(c.block);
    const int device = dialog.GetModel()->GetSelectedDevice();
    // With no selection the device index is negative and must not be used for a name lookup; it is
    // compared as an empty text.
    EXPECT_EQ(device < 0 ? QString() : dialog.GetModel()->GetDeviceName(device), c.selected) << c.block;
    EXPECT_EQ(dialog.findChild<QComboBox*>("comboBoxEndian")->currentIndex(), c.endian) << c.block;
    EXPECT_EQ(dialog.findChild<QComboBox*>("comboBoxCore")->currentIndex(), c.core) << c.block;
  }
}

TEST_F(DeviceSelection, CancelKeepsTheTextAndOkRewritesOnlyANonEmptyOne)
{
  const QString block =
    "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>0</Endian>\n<DeviceName>\"LPC1768\"</DeviceName>\n"
    "</TargetDevice>";
  QString text = block;
  {
    // The answer has to be set up before SelectDevice, which does not return until its modal
    // dialog is closed.
    ModalAnswer<CDeviceSelectionDialog> cancel([](CDeviceSelectionDialog* d) { d->reject(); });
    const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectDevice(text, false, QString());
    EXPECT_FALSE(s.Accepted);
    // A cancelled dialog reports all bits set for both indexes, so a caller cannot mistake them
    // for device 0 and core 0.
    EXPECT_EQ(s.DeviceIndex, 0xFFFFFFFFu);
    EXPECT_EQ(s.CoreIndex, 0xFFFFFFFFu);
  }
  EXPECT_EQ(text, block);
  {
    ModalAnswer<CDeviceSelectionDialog> ok([](CDeviceSelectionDialog* d) {
      // The answer picks a device other than the one named by both the block and the last
      // argument, so the result can only come from the dialog.
      d->SelectDeviceByName("STM32F407VG");
      d->findChild<QComboBox*>("comboBoxEndian")->setCurrentIndex(1);
      d->accept();
    });
    const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectDevice(text, false, "LPC1768");
    EXPECT_TRUE(s.Accepted);
    EXPECT_EQ(s.DeviceName, "STM32F407VG");
    // The index counts database entries, not rows: the placeholder is entry 0, so the second
    // admitted device is number 2.
    EXPECT_EQ(s.DeviceIndex, 2u);
    EXPECT_EQ(s.CoreId, U32(KESTREL_CORE_CORTEX_M4));
    EXPECT_EQ(s.CoreIndex, 0u);
    EXPECT_TRUE(s.BigEndian);
  }
  // The accepted choice is written back into the caller's text: byte order and name change, the
  // core index stays 0.
  EXPECT_EQ(text, "<TargetDevice>\n<CoreIndex>0</CoreIndex>\n<Endian>1</Endian>\n"
                  "<DeviceName>\"STM32F407VG\"</DeviceName>\n</TargetDevice>");
  QString empty;
  // With no block to read, the second argument alone decides the byte order, and an accepted
  // dialog still leaves the empty text empty.
  ModalAnswer<CDeviceSelectionDialog> ok([](CDeviceSelectionDialog* d) { d->accept(); });
  const DEVICE_SELECTION s = CDeviceSelectionDialog::SelectDevice(empty, true, QString());
  EXPECT_TRUE(empty.isEmpty());
  // Nothing named: the first device listed, with the byte order asked for.
  EXPECT_EQ(s.DeviceName, kStandInDevices.first());
  EXPECT_TRUE(s.BigEndian);
}

TEST_F(DeviceSelection, ModelAndProxyPassTheModelTester)
{
  CDeviceSelectionDialog dialog;
  // Both testers are attached before the devices are loaded, so they watch every reset, filter
  // change and sort that follows. In fatal mode the first broken model rule ends the run.
  QAbstractItemModelTester modelTester(dialog.GetModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester proxyTester(dialog.GetProxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  dialog.LoadDevices();
  dialog.SetSelectedDevice(5);
  SetDeviceFilter(dialog, CDeviceDataModel::COL_DEVICE, "STM32*");
  dialog.GetProxy()->sort(CDeviceDataModel::COL_MANUFACTURER, Qt::DescendingOrder);
  SetDeviceFilter(dialog, CDeviceDataModel::COL_DEVICE, "*");
  // Emptying the model must reach the proxy as well, where only the filter row remains.
  dialog.GetModel()->Reset();
  EXPECT_EQ(dialog.GetProxy()->rowCount(), 1);
}

// A generated database: families and supported cores decide what is listed,
// each record is fetched once, choices collapse case, core names are cut.
TEST_F(DeviceSelection, GeneratedDatabaseIsFetchedOnceAndFiltered)
{
  device_test::ProbeCallLog log;
  // The placeholder in entry 0 and X1, whose core is not in the supported list, must not appear.
  // A1 and A2 differ only in the case of their manufacturer, B1 has the core name that overruns
  // its buffer, and C1 has 1 << 21 bytes of flash, which is 2.048 MB.
  Serve({{"Placeholder", "", 0, 0, 0},
         {"A1", "acme", 0x0E0400FF, 1024, 1024},
         {"A2", "ACME", 0x0E0400FF, 2048, 2048},
         {"B1", "Beta", 0x0E0700FF, 4096, 4096},
         {"X1", "Other", 0x020000FF, 8192, 8192},
         {"C1", "Corp", 0x0E0400FF, 1u << 21, 1u << 19}});
  CDeviceSelectionDialog dialog;
  // Serve's refresh may have asked for records, so the count restarts and covers LoadDevices
  // alone.
  g_recordCalls = 0;
  dialog.LoadDevices();
  // Six calls for four listed devices: the placeholder and X1 have to be read too before they can
  // be left out.
  EXPECT_EQ(g_recordCalls, 6);
  EXPECT_EQ(ShownDevices(dialog), QStringList({"A1", "A2", "B1", "C1"}));
  // "acme" and "ACME" collapse into one choice, and "Other" is missing because its only device is
  // not listed.
  EXPECT_EQ(dialog.GetModel()->GetManufacturers(), QStringList({"ACME", "Beta", "Corp"}));
  // Of the 100 letters 63 remain, as the last of the 64 bytes is needed for the terminator.
  EXPECT_EQ(dialog.GetModel()->GetCoreNames(), QStringList({"Cortex-M4", QString(63, 'L')}));
  // Size filters compare with the text shown in the cell, not with the number of bytes.
  SetDeviceFilter(dialog, CDeviceDataModel::COL_FLASH_SIZE, "2.048 MB");
  EXPECT_EQ(ShownDevices(dialog), QStringList({"C1"}));
  SetDeviceFilter(dialog, CDeviceDataModel::COL_FLASH_SIZE, "*");
  dialog.GetProxy()->sort(CDeviceDataModel::COL_DEVICE, Qt::DescendingOrder);
  EXPECT_EQ(ShownDevices(dialog), QStringList({"C1", "B1", "A2", "A1"}));
  // Still six: filtering and sorting worked on the records already held.
  EXPECT_EQ(g_recordCalls, 6);
}

}  // namespace tarsus::test::devsel
