// The host and target interface dialogs: each a table from a settings text,
// through what a user changes, to the exact element text GetSettings gives.
#include "ui/dialogs/HostInterfaceDialog.h"
#include "ui/dialogs/TargetInterfaceDialog.h"

// Texts printed as texts in failure messages.
#include "tests/device/TargetSession.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <functional>

namespace tarsus::test::ifdialogs {

// Checks that the two dialogs turn a settings text into the exact XML element they hand back. A
// case loads its text with SetSettings, may edit child widgets found by object name, then compares
// the OK button, some widget states and the GetSettings text with what it expects. Cases share no
// state, as a new dialog is built for each, and edits have to follow SetSettings because they
// change what it loaded.
template <class Widget, class Dialog>
Widget* Child(Dialog& dialog, const char* name)
{
  auto* widget = dialog.template findChild<Widget*>(name);
  // EXPECT rather than ASSERT, since GoogleTest's ASSERT macros return without a value and do not
  // compile in a function that returns one.
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

template <class Dialog>
bool OkEnabled(Dialog& dialog)
{
  return Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->isEnabled();
}

// Children stand in the fixed order GetSettings writes them. Values go in without escaping, so a
// case passes the escaped form it expects: a"b&amp;c for a typed a"b&c, where the quote stays as
// it is.
QString HostElement(const char* mode, const char* serial, const char* host, const char* use)
{
  auto line = [](const char* name, const char* value) {
    // An empty value, such as no host name, gives one self-closing tag rather than an opening and
    // a closing one.
    return *value ? QString("\t<%1>%2</%1>\n").arg(name, value) : QString("\t<%1/>\n").arg(name);
  };
  return "<HostInterface>\n" + line("ConnectMode", mode) + line("USBSerialNo", serial) + line("HostName", host) +
         line("UseSerialNo", use) + "</HostInterface>\n";
}

// Speed is the one value expected in decimal, as 4000; the other six are in hexadecimal, as 0xC.
// Texts are compared, so the notation matters.
QString TargetElement(const char* tif, const char* dr, const char* ir, const char* multiple, const char* speed,
                      const char* adaptive, const char* max)
{
  return QString("<TargetInterface>\n\t<TargetIF>%1</TargetIF>\n\t<DRPre>%2</DRPre>\n\t<IRPre>%3</IRPre>\n"
                 "\t<MultipleTargets>%4</MultipleTargets>\n\t<Speed>%5</Speed>\n\t<UseAdaptive>%6</UseAdaptive>\n"
                 "\t<UseMaxSpeed>%7</UseMaxSpeed>\n</TargetInterface>\n")
    .arg(tif, dr, ir, multiple, speed, adaptive, max);
}

QString Settings(const QString& group)
{
  return "<KestrelSettings>\n" + group + "</KestrelSettings>\n";
}

TEST(HostInterfaceDialog, FromSettingsTextToElementText)
{
  // A null edit tests the loaded text alone. The element is checked even where ok is false:
  // 4294967295 is the largest 32-bit number and gives 0xFFFFFFFF, while 4294967296 disables OK and
  // gives 0x0. A serial number not in use gives 0x0 too, whether typed as abc or loaded as 5 under
  // TCP/IP.
  const struct {
    const char* name;
    QString settings;
    std::function<void(CHostInterfaceDialog&)> edit;
    bool serialShown;
    bool ok;
    QString element;
  } cases[] = {
    {"no element", "<KestrelSettings/>", nullptr, false, true, HostElement("0x1", "0x0", "", "0x0")},
    {"no text", "", nullptr, false, true, HostElement("0x1", "0x0", "", "0x0")},
    {"serial number", Settings("<HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>0x1E240</USBSerialNo>"
                               "<UseSerialNo>1</UseSerialNo></HostInterface>"),
     nullptr, true, true, HostElement("0x1", "0x1E240", "", "0x1")},
    {"largest serial number",
     Settings("<HostInterface><ConnectMode>1</ConnectMode><UseSerialNo>1</UseSerialNo></HostInterface>"),
     [](CHostInterfaceDialog& d) { Child<QLineEdit>(d, "lineEditSerialNo")->setText("4294967295"); }, true, true,
     HostElement("0x1", "0xFFFFFFFF", "", "0x1")},
    {"serial number too large",
     Settings("<HostInterface><ConnectMode>1</ConnectMode><UseSerialNo>1</UseSerialNo></HostInterface>"),
     [](CHostInterfaceDialog& d) { Child<QLineEdit>(d, "lineEditSerialNo")->setText("4294967296"); }, true, false,
     HostElement("0x1", "0x0", "", "0x1")},
    {"serial number unused", Settings("<HostInterface><ConnectMode>1</ConnectMode></HostInterface>"),
     [](CHostInterfaceDialog& d) { Child<QLineEdit>(d, "lineEditSerialNo")->setText("abc"); }, false, true,
     HostElement("0x1", "0x0", "", "0x0")},
    {"TCP/IP", Settings("<HostInterface><ConnectMode>2</ConnectMode><USBSerialNo>5</USBSerialNo>"
                        "<HostName>probe.local</HostName><UseSerialNo>1</UseSerialNo></HostInterface>"),
     nullptr, false, true, HostElement("0x2", "0x0", "probe.local", "0x0")},
    {"TCP/IP without host", Settings("<HostInterface><ConnectMode>2</ConnectMode></HostInterface>"), nullptr, false,
     false, HostElement("0x2", "0x0", "", "0x0")},
    {"TCP/IP chosen, a quote typed", "",
     [](CHostInterfaceDialog& d) {
       // The click switches the default mode 0x1 to 0x2, in which OK needs a host name, so the
       // text set next is what enables it.
       Child<QRadioButton>(d, "radioButtonIP")->click();
       Child<QLineEdit>(d, "lineEditHostName")->setText("a\"b&c");
     },
     false, true, HostElement("0x2", "0x0", "a\"b&amp;c", "0x0")},
  };
  for (const auto& c : cases) {
    CHostInterfaceDialog dialog;
    dialog.SetSettings(c.settings);
    if (c.edit)
      c.edit(dialog);
    EXPECT_EQ(OkEnabled(dialog), c.ok) << c.name;
    // The dialog is never shown, so isVisible would be false for the field in either mode;
    // isHidden tells whether the field itself was hidden.
    EXPECT_EQ(!Child<QLineEdit>(dialog, "lineEditSerialNo")->isHidden(), c.serialShown) << c.name;
    EXPECT_EQ(dialog.GetSettings(), c.element) << c.name;
    EXPECT_EQ(dialog.GetAccepted(), 0) << c.name;
  }
}

TEST(HostInterfaceDialog, OkSetsTheAcceptedFlagAndEscapeDoesNot)
{
  CHostInterfaceDialog dialog;
  // A click does nothing on a disabled button, so this also relies on OK being enabled in a dialog
  // that was given no settings.
  Child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
  EXPECT_EQ(dialog.GetAccepted(), 1);
  CHostInterfaceDialog other;
  // QDialog calls reject for the Escape key, so no key event has to be sent.
  other.reject();
  EXPECT_EQ(other.GetAccepted(), 0);
}

TEST(TargetInterfaceDialog, FromSettingsTextToElementText)
{
  const auto group = [](const char* body) { return Settings(QString("<TargetInterface>%1</TargetInterface>").arg(body)); };
  // Loaded numbers may be decimal or hexadecimal: 3 and 0x3 both come back as 0x3. With both speed
  // flags set, adaptive wins and UseMaxSpeed comes back as 0x0. Choosing position 3 in a chain
  // gives IRPre 0xC, which is 12, or 4 for each of the 3 positions.
  const struct {
    const char* name;
    QString settings;
    bool locked;
    std::function<void(CTargetInterfaceDialog&)> edit;
    bool ok;
    QString element;
  } cases[] = {
    {"no element", "<KestrelSettings/>", false, nullptr, true,
     TargetElement("0x0", "0x0", "0x0", "0x0", "1000", "0x0", "0x0")},
    {"4000 kHz fixed", group("<TargetIF>1</TargetIF><Speed>4000</Speed>"), false, nullptr, true,
     TargetElement("0x1", "0x0", "0x0", "0x0", "4000", "0x0", "0x0")},
    {"both flags: adaptive", group("<TargetIF>7</TargetIF><Speed>200</Speed><UseAdaptive>1</UseAdaptive>"
                                   "<UseMaxSpeed>1</UseMaxSpeed>"),
     false, nullptr, true, TargetElement("0x7", "0x0", "0x0", "0x0", "200", "0x1", "0x0")},
    {"position 3", group("<MultipleTargets>1</MultipleTargets>"), false,
     [](CTargetInterfaceDialog& d) { Child<QComboBox>(d, "comboBoxDRPre")->setCurrentIndex(3); }, true,
     TargetElement("0x0", "0x3", "0xC", "0x1", "1000", "0x0", "0x0")},
    {"position 3, then IRPre typed", group("<MultipleTargets>1</MultipleTargets>"), false,
     [](CTargetInterfaceDialog& d) {
       // The choice puts 0xC into IRPre, so the 7 has to come second to show that a typed value
       // replaces it.
       Child<QComboBox>(d, "comboBoxDRPre")->setCurrentIndex(3);
       Child<QLineEdit>(d, "lineEditIRPre")->setText("7");
     },
     true, TargetElement("0x0", "0x3", "0x7", "0x1", "1000", "0x0", "0x0")},
    {"IRPre not a number in a chain", group("<MultipleTargets>1</MultipleTargets>"), false,
     [](CTargetInterfaceDialog& d) { Child<QLineEdit>(d, "lineEditIRPre")->setText(""); }, false,
     TargetElement("0x0", "0x0", "0x0", "0x1", "1000", "0x0", "0x0")},
    {"chain unchecked with an empty IRPre", group("<MultipleTargets>1</MultipleTargets>"), false,
     [](CTargetInterfaceDialog& d) {
       // An empty IRPre disables OK while the chain is checked, as the case before shows.
       // Unchecking lifts that, and the element gets 0x0 for the empty field.
       Child<QLineEdit>(d, "lineEditIRPre")->setText("");
       Child<QGroupBox>(d, "groupBoxMultipleTargets")->setChecked(false);
     },
     true, TargetElement("0x0", "0x0", "0x0", "0x0", "1000", "0x0", "0x0")},
    {"auto with 4 MHz chosen", group("<TargetIF>1</TargetIF><UseMaxSpeed>1</UseMaxSpeed>"), false,
     [](CTargetInterfaceDialog& d) { Child<QComboBox>(d, "comboBoxSpeed")->setCurrentText("4 MHz"); }, true,
     TargetElement("0x1", "0x0", "0x0", "0x0", "4000", "0x0", "0x1")},
    {"locked, speed changed", group("<TargetIF>1</TargetIF><Speed>4000</Speed>"), true,
     [](CTargetInterfaceDialog& d) { Child<QComboBox>(d, "comboBoxSpeed")->setCurrentText("12 MHz"); }, true,
     TargetElement("0x1", "0x0", "0x0", "0x0", "12000", "0x0", "0x0")},
    // An interface or speed the lists lack survives OK, also locked.
    {"FINE kept", group("<TargetIF>3</TargetIF><Speed>4100</Speed>"), false, nullptr, true,
     TargetElement("0x3", "0x0", "0x0", "0x0", "4100", "0x0", "0x0")},
    {"FINE kept, locked", group("<TargetIF>0x3</TargetIF><Speed>4100</Speed><UseMaxSpeed>1</UseMaxSpeed>"), true,
     nullptr, true, TargetElement("0x3", "0x0", "0x0", "0x0", "4100", "0x0", "0x1")},
    {"unknown interface kept", group("<TargetIF>5</TargetIF>"), false, nullptr, true,
     TargetElement("0x5", "0x0", "0x0", "0x0", "1000", "0x0", "0x0")},
    {"FINE left for SWD", group("<TargetIF>3</TargetIF><Speed>4100</Speed>"), false,
     [](CTargetInterfaceDialog& d) {
       Child<QComboBox>(d, "comboBoxTargetIF")->setCurrentText("SWD");
       Child<QComboBox>(d, "comboBoxSpeed")->setCurrentText("5 MHz");
     },
     true, TargetElement("0x1", "0x0", "0x0", "0x0", "5000", "0x0", "0x0")},
  };
  for (const auto& c : cases) {
    CTargetInterfaceDialog dialog;
    // Locking comes before loading, so the locked cases show that a settings text still fills the
    // dialog, as with FINE at 4100 kHz.
    dialog.SetLocked(c.locked);
    dialog.SetSettings(c.settings);
    if (c.edit)
      c.edit(dialog);
    EXPECT_EQ(OkEnabled(dialog), c.ok) << c.name;
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBoxTargetIF")->isEnabled(), !c.locked) << c.name;
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBoxMultipleTargets")->isEnabled(), !c.locked) << c.name;
    // The lock covers the interface and the chain but leaves the speed to the user.
    EXPECT_TRUE(Child<QComboBox>(dialog, "comboBoxSpeed")->isEnabled()) << c.name;
    EXPECT_EQ(dialog.GetSettings(), c.element) << c.name;
  }
}

TEST(TargetInterfaceDialog, OpensAsTheSettingsSay)
{
  CTargetInterfaceDialog dialog;
  auto* speeds = Child<QComboBox>(dialog, "comboBoxSpeed");
  // ASSERT, because the texts at 0 and 20 are those of the first and last entry only if the count
  // is 21.
  ASSERT_EQ(speeds->count(), 21);
  EXPECT_EQ(speeds->itemText(0), "1 kHz");
  EXPECT_EQ(speeds->itemText(20), "50 MHz");
  dialog.SetSettings("");
  EXPECT_EQ(Child<QComboBox>(dialog, "comboBoxTargetIF")->currentText(), "JTAG");
  EXPECT_TRUE(Child<QRadioButton>(dialog, "radioButtonSpeedManual")->isChecked());
  EXPECT_EQ(speeds->currentText(), "1 MHz");
  EXPECT_FALSE(Child<QGroupBox>(dialog, "groupBoxMultipleTargets")->isChecked());
  EXPECT_EQ(Child<QComboBox>(dialog, "comboBoxDRPre")->currentText(), "0");
  EXPECT_EQ(Child<QLineEdit>(dialog, "lineEditIRPre")->text(), "0");
  CTargetInterfaceDialog fine;
  // 4100 kHz is not a listed speed, so it is shown in hertz: 4100 times 1000 is 4100000 Hz.
  fine.SetSettings(Settings("<TargetInterface><TargetIF>3</TargetIF><Speed>4100</Speed></TargetInterface>"));
  EXPECT_EQ(Child<QComboBox>(fine, "comboBoxTargetIF")->currentText(), "FINE");
  EXPECT_EQ(Child<QComboBox>(fine, "comboBoxSpeed")->currentText(), "4100000 Hz");
}

}  // namespace tarsus::test::ifdialogs
