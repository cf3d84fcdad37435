/*
 * Lets the user pick a target device, core and byte order and hands the result back as a value.
 * SelectDevice loads the model, presets the dialog, runs it and returns m_Selection, which accept
 * fills and reject clears. The table shows the model through the proxy, but the chosen device is
 * kept in the model, so it survives when a filter hides its row. Changes of the current cell reach
 * the model through OnTableSelectionChanged, except while m_ProxyChanging marks an update of the
 * proxy.
 */
#include "ui/dialogs/DeviceSelectionDialog.h"

#include "core/ui/Icons.h"
#include "core/ui/WidgetUtils.h"
#include "device/Device.h"
#include "ui/dialogs/DeviceDataModel.h"
#include "ui/dialogs/DeviceDataProxyModel.h"
#include "ui/dialogs/DeviceItemDelegate.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The core families the program supports (top bytes of core identifiers).
const U32 kCoreFamilies[] = {6, 1, 3, 14, 7, 9, 10, 11, 15, 8, 12, 19};
constexpr int kWidth = 854;
constexpr int kHeight = 387;
// Added to the summed column widths in showEvent: columns of 700 pixels give a dialog 736 wide.
constexpr int kHeaderExtraWidth = 36;

// The text between the first opening tag of the key and the first closing
// tag after it; empty when there is no such pair.
QString BlockValue(const QString& text, const QString& key)
{
  // For "<Endian>1</Endian>" the opening tag is 8 long, start is 0 and end is 9, so one character
  // is taken from position 8. A missing closing tag gives an end of -1, which fails the second
  // test below.
  const QString open = '<' + key + '>';
  const int start = text.indexOf(open);
  const int end = text.indexOf("</" + key + '>');
  if (start < 0 || end < start + open.size())
    return QString();
  return text.mid(start + open.size(), end - start - open.size()).trimmed();
}

}  // namespace

CDeviceSelectionDialog::CDeviceSelectionDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName("DeviceSelectionDialog");
  setWindowTitle(tr("Target Device Settings"));
  setWindowIcon(GetIcon(QStringLiteral("plug-connect.png")));
  resize(kWidth, kHeight);

  auto* top = CreateFrame("frameTop", this);
  auto* caption = new QLabel(tr("Selected Device:"), top);
  caption->setObjectName("labelSelectedDeviceText");
  m_SelectedLabel = new QLabel(top);
  m_SelectedLabel->setObjectName("labelSelectedDevice");
  m_Endian = new QComboBox(top);
  m_Endian->setObjectName("comboBoxEndian");
  m_Endian->addItems({tr("Little Endian"), tr("Big Endian")});
  m_Core = new QComboBox(top);
  m_Core->setObjectName("comboBoxCore");
  m_Core->addItem(tr("Core #0"));
  auto* topLayout = new QHBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(caption);
  topLayout->addWidget(m_SelectedLabel);
  topLayout->addStretch();
  topLayout->addWidget(m_Endian);
  topLayout->addWidget(m_Core);

  m_View = new QTableView(this);
  m_View->setObjectName("tableViewDevices");
  m_View->setSelectionMode(QAbstractItemView::SingleSelection);
  m_View->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_View->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_View->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_View->horizontalHeader()->setStretchLastSection(true);
  m_View->verticalHeader()->hide();
  auto* line = CreateFrame("line", this, QFrame::HLine, QFrame::Sunken);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("buttonBox");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(top);
  layout->addWidget(m_View, 1);
  layout->addWidget(line);
  layout->addWidget(buttons);
  setTabOrder(buttons, m_Endian);
  setTabOrder(m_Endian, m_Core);
  ApplyDialogStyle(this);

  m_Proxy = new CDeviceDataProxyModel(this);
  // The dialog is passed twice: once as the widget whose font measures the columns, once as the
  // owner.
  m_Model = new CDeviceDataModel(this, this);
  m_Proxy->setSourceModel(m_Model);
  // The view moves its current cell while the proxy removes rows: that is no
  // choice of the user, and a change of the model then would reach the proxy
  // in the middle of its update. Connected before the view's own handlers.
  connect(m_Proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_ProxyChanging = true; });
  // Direct connections run in the order they were made, so the flag is set before the view reacts
  // to the start of a change. The pairs have to stay matched: a flag left set would make
  // OnTableSelectionChanged ignore the user's choices.
  connect(m_Proxy, &QAbstractItemModel::rowsRemoved, this, [this] { m_ProxyChanging = false; });
  connect(m_Proxy, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { m_ProxyChanging = true; });
  connect(m_Proxy, &QAbstractItemModel::layoutChanged, this, [this] { m_ProxyChanging = false; });
  connect(m_Proxy, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_ProxyChanging = true; });
  connect(m_Proxy, &QAbstractItemModel::modelReset, this, [this] { m_ProxyChanging = false; });
  m_View->setModel(m_Proxy);
  m_View->setSortingEnabled(false);
  m_Delegate = new CDeviceItemDelegate(m_View);
  // Row 0 of the proxy is the filter row in both sort orders, so the delegate can be tied to a
  // fixed row. The view does not own it through this call; it is deleted as a child of the view.
  m_View->setItemDelegateForRow(0, m_Delegate);
  m_View->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // CurrentChanged opens an editor as soon as the current cell moves onto an editable cell,
  // without a further click or key.
  m_View->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
  m_SelectedLabel->clear();
  // Needs both the view and the model, as it sets row heights and has the columns measured again.
  SetFont(font());

  connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this,
          &CDeviceSelectionDialog::OnButtonAcceptClicked);
  connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &CDeviceSelectionDialog::OnButtonRejectClicked);
  // setModel gives the view a new selection model, so this connection has to follow it.
  connect(m_View->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CDeviceSelectionDialog::OnTableSelectionChanged);
  connect(m_Proxy, &QAbstractItemModel::layoutChanged, this, &CDeviceSelectionDialog::OnDataModelLayoutChanged);
  m_View->installEventFilter(this);
  // Mouse events of a scroll area arrive at its viewport, which is where eventFilter looks for the
  // double click.
  m_View->viewport()->installEventFilter(this);
  m_SelectedLabel->installEventFilter(this);
  // The lookup tables are shared by all models and outlive a dialog, so a new dialog starts by
  // emptying them. LoadDevices has to come after this.
  m_Model->Reset();
}

// The devices are loaded before any preset, because names are looked up in the model's list. The
// byte order argument counts only when there is no settings text.
DEVICE_SELECTION CDeviceSelectionDialog::SelectDevice(QString& settingsText, bool bigEndian, const QString& name)
{
  CDevice* device = CDevice::Instance();
  // The supported cores are worked out on first use; without them LoadDevices would pass an empty
  // list to the model.
  if (device->GetSupportedCores().empty())
    device->UpdateSupportedCoresList();
  CDeviceSelectionDialog dialog(FindMainWindow());
  dialog.LoadDevices();
  if (!settingsText.isEmpty())
    dialog.ApplyTargetDeviceSettings(settingsText);
  else if (bigEndian)
    dialog.m_Endian->setCurrentIndex(1);
  if (!name.isEmpty())
    dialog.SelectDeviceByName(name);
  else
    dialog.SetSelectedDevice(dialog.GetDefaultDevice());
  if (dialog.exec() == QDialog::Accepted && !settingsText.isEmpty())
    settingsText = dialog.GetTargetDeviceSettings();
  return dialog.m_Selection;
}

void CDeviceSelectionDialog::LoadDevices()
{
  CDevice* device = CDevice::Instance();
  const int count = device->GetProbeLibInfo().DeviceCount;
  QVector<U32> cores;
  for (U32 core : device->GetSupportedCores())
    cores.append(core);
  // A negative count is treated as an empty database. A count of 3 gives the indices 0, 1 and 2.
  QVector<int> devices(qMax(count, 0));
  for (int index = 0; index < devices.size(); ++index)
    devices[index] = index;
  m_Model->SetCoreFamilies(QVector<U32>(std::begin(kCoreFamilies), std::end(kCoreFamilies)));
  m_Model->SetSupportedCores(cores);
  // Last, so that every record is fetched once, with the filters known.
  m_Model->SetDevices(devices);
}

void CDeviceSelectionDialog::ApplyTargetDeviceSettings(const QString& settings)
{
  QString name = BlockValue(settings, "DeviceName");
  // GetTargetDeviceSettings writes the name in quotes, while FindDeviceByName wants the exact name
  // without them.
  name.remove('"');
  name.remove('\'');
  bool ok = false;
  // Base 0 takes the notation from the prefix, so "16" and "0x10" mean the same. Missing or
  // unreadable text selects item 0.
  const U32 core = BlockValue(settings, "CoreIndex").toUInt(&ok, 0);
  // The limit keeps the conversion to int from turning negative: 0xFFFFFFFF becomes 0x7FFFFFFF
  // instead of -1.
  m_Core->setCurrentIndex(ok ? int(qMin<U32>(core, 0x7FFFFFFF)) : 0);
  const U32 endian = BlockValue(settings, "Endian").toUInt(&ok, 0);
  m_Endian->setCurrentIndex(ok ? int(qMin<U32>(endian, 0x7FFFFFFF)) : 0);
  // A name that is not found gives -1 and so clears the selection, whereas SelectDeviceByName
  // leaves it as it was.
  SetSelectedDevice(name.isEmpty() ? -1 : m_Model->FindDeviceByName(name));
}

QString CDeviceSelectionDialog::GetTargetDeviceSettings() const
{
  const int device = m_Model->GetSelectedDevice();
  const QString name = device < 0 ? QString() : m_Model->GetDeviceName(device);
  // The name is inserted last, so a percent sign followed by a digit in it is not taken for a
  // place marker.
  return QStringLiteral("<TargetDevice>\n<CoreIndex>%1</CoreIndex>\n<Endian>%2</Endian>\n"
                        "<DeviceName>\"%3\"</DeviceName>\n</TargetDevice>")
      .arg(U32(m_Core->currentIndex()))
      .arg(U32(m_Endian->currentIndex()))
      .arg(name);
}

// The model and the label take the device even when it has no row in the table; the view's current
// cell moves only if the row is shown. That move calls OnTableSelectionChanged, which sets the
// same device again.
void CDeviceSelectionDialog::SetSelectedDevice(int device)
{
  m_Model->SetSelectedDevice(device);
  m_SelectedLabel->setText(device < 0 ? QString() : m_Model->GetDeviceName(device));
  const QModelIndex index = m_Proxy->mapFromSource(m_Model->GetDeviceModelIndex(device));
  if (index.isValid())
    m_View->setCurrentIndex(index);
}

void CDeviceSelectionDialog::SelectDeviceByName(const QString& name)
{
  const int device = m_Model->FindDeviceByName(name);
  if (device >= 0)
    SetSelectedDevice(device);
}

// Moves the view but not the selection, and does nothing for -1 or a device without a row.
void CDeviceSelectionDialog::ScrollToDevice(int device)
{
  const QModelIndex index = m_Proxy->mapFromSource(m_Model->GetDeviceModelIndex(device));
  if (index.isValid())
    m_View->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

int CDeviceSelectionDialog::GetDefaultDevice() const
{
  // Taken from the model and not from the proxy, so the user's sort order has no influence.
  const QVector<int>& visible = m_Model->GetVisibleDevices();
  return visible.isEmpty() ? -1 : visible.first();
}

void CDeviceSelectionDialog::SetFont(const QFont& font)
{
  const int height = QFontMetrics(font).height();
  // A font 16 pixels high gives rows of 20 and a header of 24.
  m_View->verticalHeader()->setDefaultSectionSize(height + 4);
  m_View->horizontalHeader()->setFixedHeight(height + 8);
  m_Model->ResetColumnWidths();
}

// The result is stored before the base class ends the event loop, since SelectDevice reads it
// right after exec. With no device selected Accepted is still true, DeviceIndex becomes
// 0xFFFFFFFF, CoreId 0 and the name empty, so callers have to check the index as well.
void CDeviceSelectionDialog::accept()
{
  const int device = m_Model->GetSelectedDevice();
  m_Selection.Accepted = true;
  m_Selection.DeviceIndex = U32(device);
  m_Selection.CoreId = device < 0 ? 0 : m_Model->GetCoreId(device);
  m_Selection.CoreIndex = U32(m_Core->currentIndex());
  m_Selection.BigEndian = m_Endian->currentIndex() != 0;
  m_Selection.DeviceName = device < 0 ? QString() : m_Model->GetDeviceName(device);
  QDialog::accept();
}

// Escape and closing the window end here too, so each way of cancelling returns the default values
// with Accepted false.
void CDeviceSelectionDialog::reject()
{
  m_Selection = DEVICE_SELECTION();
  QDialog::reject();
}

void CDeviceSelectionDialog::OnButtonAcceptClicked()
{
  accept();
}

void CDeviceSelectionDialog::OnButtonRejectClicked()
{
  reject();
}

void CDeviceSelectionDialog::OnTableSelectionChanged(const QModelIndex& current, const QModelIndex&)
{
  // Row 0 is the filter row: moving into it to type keeps the device chosen before.
  if (m_ProxyChanging || !current.isValid() || current.row() < 1)
    return;
  // The internal id of a proxy index belongs to the proxy; only the source index carries the
  // device index.
  const int device = int(m_Proxy->mapToSource(current).internalId());
  m_Model->SetSelectedDevice(device);
  m_SelectedLabel->setText(m_Model->GetDeviceName(device));
}

void CDeviceSelectionDialog::OnLabelSelectedDeviceClicked()
{
  ScrollToDevice(m_Model->GetSelectedDevice());
}

void CDeviceSelectionDialog::OnDataModelLayoutChanged() {}

void CDeviceSelectionDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // The last column stretches to fill the view, so the dialog is narrowed first. Otherwise the
  // header length read below could reflect the old width and not the contents.
  resize(0, height());
  m_View->resizeColumnsToContents();
  m_View->resizeRowToContents(0);
  // No sort column: the database order stays until the user sorts.
  m_View->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Enabling sorting sorts at once by the indicator's column, so the indicator has to be cleared
  // before this call.
  m_View->setSortingEnabled(true);
  // The layout is brought up to date directly: processing events here would
  // let a close requested meanwhile end the dialog before its loop runs.
  layout()->activate();
  resize(m_View->horizontalHeader()->length() + kHeaderExtraWidth, height());
  layout()->activate();
  CenterOnParent(this);
  // Sets the view's current cell again for the device chosen before the dialog was shown. This
  // selects column 0, and the next step moves to the device name in the same row, leaving the
  // filter row alone.
  SetSelectedDevice(m_Model->GetSelectedDevice());
  const QModelIndex current = m_View->currentIndex();
  if (current.isValid() && current.row() > 0)
    m_View->setCurrentIndex(current.sibling(current.row(), CDeviceDataModel::COL_DEVICE));
  ScrollToDevice(GetDefaultDevice());
  // Typing filters the device names at once.
  m_View->edit(m_Proxy->index(0, CDeviceDataModel::COL_DEVICE));
}

// A double click in the table accepts the dialog with the device the model holds. Returning true
// keeps the event from the view, which would otherwise treat it as an edit trigger. A press on the
// label scrolls to the selected device and is then passed on as usual.
bool CDeviceSelectionDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == m_View->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    OnButtonAcceptClicked();
    return true;
  }
  if (watched == m_SelectedLabel && event->type() == QEvent::MouseButtonPress)
    OnLabelSelectedDeviceClicked();
  return QDialog::eventFilter(watched, event);
}
