// The elements a peripheral description (root "device", or the peripherals
// of a CPU register set) must have for the register tree to show what it
// describes: the device's "peripherals"; each peripheral's "name" and, unless
// derived, "baseAddress"; each register's "name" and "addressOffset"; each
// field's "name" and bit position. A plain function over the parsed file.
#pragma once

#include <QStringList>

class CXmlNode;

// The missing elements below `device` (the root of a device file), or in
// the peripherals of `peripherals`, in document order, each as
// "\"name\" missing in peripheral 2" or "\"addressOffset\" missing in
// register \"CR\" of peripheral \"UART0\"".
QStringList FindMissingDeviceElements(const CXmlNode& device);
QStringList FindMissingPeripheralElements(const CXmlNode& peripherals);
