// The large peripheral file of the register benchmarks: 150 peripherals
// (50 of them derived) in 20 folders, 40 registers of 8 fields each, about
// 4 MB of XML, in the simulated target's peripheral region.
#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace tarsus::bench {

// Builds a CMSIS-SVD device description as one string in nested loops over peripherals, registers
// and fields, then writes it as UTF-8 into the caller's temporary folder. The constants set its
// shape and depend on one another, so change them together. The file is deleted with the
// QTemporaryDir, which must outlive any use of the returned path.
constexpr int kLargePeripherals = 150;
// P100 derives from P0 and P149 from P49. The derived ones must not outnumber the full ones, or a
// base would itself be derived.
constexpr int kLargeDerivedFrom = 100;  // peripherals from this one on are derived
constexpr int kLargeFolders = 20;
constexpr int kLargeRegisters = 40;
constexpr int kLargeFields = 8;
constexpr unsigned kLargeBase = 0x40000000;
// Leaves room for the 40 * 4 = 0xA0 bytes of registers. The last peripheral, P149, is at
// 0x40095000.
constexpr unsigned kLargeStride = 0x1000;

// Writes large.svd into `dir`; its path.
inline QString WriteLargeDevice(const QTemporaryDir& dir)
{
  QString text = QStringLiteral("<?xml version=\"1.0\"?>\n<device>\n  <name>LARGE</name>\n  <peripherals>\n");
  for (int p = 0; p < kLargePeripherals; ++p) {
    const bool derived = p >= kLargeDerivedFrom;
    // The first arg() fills %1 with the attribute or nothing; the second replaces both %2 with the
    // number.
    text += QStringLiteral("    <peripheral%1>\n      <name>P%2</name>\n      <description>Peripheral %2 of the "
                           "benchmark device, a line of description text</description>\n")
              .arg(derived ? QStringLiteral(" derivedFrom=\"P%1\"").arg(p - kLargeDerivedFrom) : QString())
              .arg(p);
    text += QStringLiteral("      <groupName>G%1</groupName>\n      <baseAddress>0x%2</baseAddress>\n")
              .arg(p % kLargeFolders)
              .arg(kLargeBase + p * kLargeStride, 0, 16);
    // A derived peripheral gets no registers of its own; it takes them from its base.
    if (!derived) {
      text += QStringLiteral("      <registers>\n");
      for (int r = 0; r < kLargeRegisters; ++r) {
        text += QStringLiteral("        <register>\n          <name>R%1</name>\n          <description>Register %1, "
                               "what it does in a sentence or two of text</description>\n          "
                               "<addressOffset>0x%2</addressOffset>\n          <size>32</size>\n          "
                               "<resetValue>0</resetValue>\n          <fields>\n")
                  .arg(r)
                  .arg(r * 4, 0, 16);
        // Eight fields of 4 bits fill the 32-bit register exactly: F7 starts at bit 28.
        for (int f = 0; f < kLargeFields; ++f)
          text += QStringLiteral("            <field><name>F%1</name><description>Field %1 of the register, with its "
                                 "meaning</description><bitOffset>%2</bitOffset><bitWidth>4</bitWidth>"
                                 "<access>read-write</access></field>\n")
                    .arg(f)
                    .arg(f * 4);
        text += QStringLiteral("          </fields>\n        </register>\n");
      }
      text += QStringLiteral("      </registers>\n");
    }
    text += QStringLiteral("    </peripheral>\n");
  }
  text += QStringLiteral("  </peripherals>\n</device>\n");
  const QString path = dir.filePath(QStringLiteral("large.svd"));
  // Closed, and so flushed, when the function returns, before the caller can open the path.
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(text.toUtf8());
  return path;
}

}  // namespace tarsus::bench
