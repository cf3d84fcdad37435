/*
 * Walks a device description and collects a message for each required element that is not there;
 * an empty list means that none is missing. The walk goes from the peripherals through their
 * registers and clusters down to the fields, and all levels append to one list. Each level passes
 * its label down, so a message names the whole path. A gap does not end the walk, except when
 * "peripherals" itself is absent.
 */
#include "ui/data/RegisterDescCheck.h"

#include "core/XmlDocument.h"

namespace {

const char kBitPosition[] = "\"bitRange\" (or \"bitOffset\" and \"bitWidth\", or \"lsb\" and \"msb\")";

bool HasDescChild(const CXmlNode& element, const char* name)
{
  return !element.FindChild(name, false).IsNull();
}

// "peripheral \"UART0\"" by its name, "peripheral 2" (from 1) without one.
QString DescItemName(const char* kind, const CXmlNode& element, int number)
{
  // A name of blanks counts as none for the label, though RequireDescChild still finds the
  // element.
  const QString name = element.FindChild("name", false).GetText().trimmed();
  return QLatin1String(kind) + QLatin1Char(' ') +
         (name.isEmpty() ? QString::number(number) : QLatin1Char('"') + name + QLatin1Char('"'));
}

// Looks only for the element's presence; an empty one passes.
void RequireDescChild(const CXmlNode& element, const char* child, const QString& where, QStringList* missing)
{
  if (!HasDescChild(element, child))
    missing->append(QLatin1Char('"') + QLatin1String(child) + QLatin1String("\" missing in ") + where);
}

void CheckDescFields(const CXmlNode& reg, const QString& where, QStringList* missing)
{
  int number = 0;
  const CXmlNode fields = reg.FindChild("fields", false);
  for (CXmlNode field = fields.FindChild("field", false); !field.IsNull();
       field = field.FindNextSibling("field", false)) {
    // Named fields are counted too, so the number is the position: an unnamed third field reads
    // "field 3 of register "CR" of peripheral "UART0"".
    const QString here = DescItemName("field", field, ++number) + QLatin1String(" of ") + where;
    RequireDescChild(field, "name", here, missing);
    // One complete form is enough, but half a pair is not: "lsb" without "msb" is reported.
    const bool placed = (HasDescChild(field, "bitOffset") && HasDescChild(field, "bitWidth")) ||
                        (HasDescChild(field, "lsb") && HasDescChild(field, "msb")) || HasDescChild(field, "bitRange");
    if (!placed)
      missing->append(QLatin1String(kBitPosition) + QLatin1String(" missing in ") + here);
  }
}

// The registers of a "registers" element or of a cluster, the clusters' too.
void CheckDescRegisters(const CXmlNode& parent, const QString& where, int* number, QStringList* missing)
{
  // The count is shared through the pointer and goes on into the clusters. With two registers
  // directly here, the first one in a cluster is number 3.
  for (CXmlNode reg = parent.FindChild("register", false); !reg.IsNull();
       reg = reg.FindNextSibling("register", false)) {
    const QString here = DescItemName("register", reg, ++*number) + QLatin1String(" of ") + where;
    RequireDescChild(reg, "name", here, missing);
    RequireDescChild(reg, "addressOffset", here, missing);
    CheckDescFields(reg, here, missing);
  }
  // Clusters may nest, so each is walked like the parent. They get the parent's label, so messages
  // name the peripheral and not the cluster.
  for (CXmlNode cluster = parent.FindChild("cluster", false); !cluster.IsNull();
       cluster = cluster.FindNextSibling("cluster", false))
    CheckDescRegisters(cluster, where, number, missing);
}

}  // namespace

QStringList FindMissingDeviceElements(const CXmlNode& device)
{
  const CXmlNode peripherals = device.FindChild("peripherals", false);
  // Without this element there is nothing further to walk, so its message is the only one.
  if (peripherals.IsNull())
    return {QStringLiteral("\"peripherals\" missing in \"device\"")};
  return FindMissingPeripheralElements(peripherals);
}

QStringList FindMissingPeripheralElements(const CXmlNode& peripherals)
{
  QStringList missing;
  int number = 0;
  for (CXmlNode peripheral = peripherals.FindChild("peripheral", false); !peripheral.IsNull();
       peripheral = peripheral.FindNextSibling("peripheral", false)) {
    const QString here = DescItemName("peripheral", peripheral, ++number);
    RequireDescChild(peripheral, "name", here, &missing);
    // A derived peripheral takes its base's address.
    if (peripheral.GetAttribute("derivedFrom").isNull())
      RequireDescChild(peripheral, "baseAddress", here, &missing);
    // Starts again for each peripheral, so that a register's number is its place within its own
    // peripheral.
    int registers = 0;
    // A peripheral without "registers" is not reported; the walk then finds nothing below it.
    CheckDescRegisters(peripheral.FindChild("registers", false), here, &registers, &missing);
  }
  return missing;
}
