// settingsgallery: one of the probe settings dialogs on the stand-in probe's
// database, shown as a user opens it and grabbed with the whole screen into
// a PNG; the picture must not be blank. Run under xvfb-run, so that the grab
// is of a real X screen. Dialogs: "device" (the device selection dialog,
// filtered by "STM32*"), "target" (the target interface dialog), "host" (the
// host interface dialog).
#include "core/ui/Colors.h"
#include "device/Device.h"
#include "device/Engine.h"
#include "ui/dialogs/DeviceDataModel.h"
#include "ui/dialogs/DeviceDataProxyModel.h"
#include "ui/dialogs/DeviceSelectionDialog.h"
#include "ui/dialogs/HostInterfaceDialog.h"
#include "ui/dialogs/TargetInterfaceDialog.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

int SettingsGallerySampledColours(const QImage& image)
{
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      colours.insert(image.pixel(x, y));
  return colours.size();
}

std::unique_ptr<QDialog> MakeDialog(const QString& which)
{
  if (which == QLatin1String("device")) {
    auto dialog = std::make_unique<CDeviceSelectionDialog>();
    dialog->LoadDevices();
    dialog->SelectDeviceByName("STM32F407VG");
    dialog->GetProxy()->SetFilter(CDeviceDataModel::COL_DEVICE, "STM32*");
    return dialog;
  }
  const QString settings =
    "<KestrelSettings><HostInterface><ConnectMode>1</ConnectMode><USBSerialNo>123456</USBSerialNo>"
    "<UseSerialNo>1</UseSerialNo></HostInterface><TargetInterface><TargetIF>0</TargetIF><DRPre>1</DRPre>"
    "<IRPre>4</IRPre><MultipleTargets>1</MultipleTargets><Speed>4000</Speed></TargetInterface></KestrelSettings>";
  if (which == QLatin1String("target")) {
    auto dialog = std::make_unique<CTargetInterfaceDialog>();
    dialog->SetSettings(settings);
    return dialog;
  }
  if (which == QLatin1String("host")) {
    auto dialog = std::make_unique<CHostInterfaceDialog>();
    dialog->SetSettings(settings);
    return dialog;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: settingsgallery OUTPUT.png [device|target|host]\n");
    return 2;
  }
  const QString output = QString::fromLocal8Bit(argv[1]);
  const QString which = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("device");
  // The program sets its colours at start; the default ones serve here.
  for (int id = 0; id < COLOR_PREF_COUNT; ++id)
    ResetColorPref(id);
  CEngine engine;
  CDevice::Instance()->UpdateKestrelNumDevices();
  CDevice::Instance()->UpdateSupportedCoresList();
  std::unique_ptr<QDialog> dialog = MakeDialog(which);
  if (!dialog) {
    std::fprintf(stderr, "unknown dialog %s\n", qPrintable(which));
    return 2;
  }
  dialog->show();
  dialog->move(40, 40);
  int result = 1;
  QTimer::singleShot(500, [&] {
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const int count = SettingsGallerySampledColours(image);
    if (!image.save(output))
      std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
    else if (count < 8)
      std::fprintf(stderr, "the grab is blank: %d colours\n", count);
    else
      result = 0;
    app.quit();
  });
  app.exec();
  dialog.reset();
  return result;
}
