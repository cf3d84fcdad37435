// Reading and writing the groups of the probe settings text (an XML text with
// the root "KestrelSettings" and the groups "HostInterface", "TargetDevice"
// and "TargetInterface") for the probe settings dialog and its editors.
#pragma once

#include "core/Types.h"

#include <QPair>
#include <QString>
#include <QVector>

class CXmlDocument;
class CXmlNode;

// The element of that name, case-sensitively: among the node's children,
// else in each child's subtree in document order; null when there is none.
CXmlNode FindSettingsElement(const CXmlNode& from, const char* name);
// An element's value in C notation ("0x" hexadecimal, leading "0" octal),
// kept in 32 bits; the default when it is missing or no number.
U32 ReadSettingsU32(const CXmlNode& from, const char* name, U32 defaultValue);
// "0x" and upper-case hexadecimal digits without leading zeros.
QString SettingsHexText(U64 value);
// One element with its children, printed as the XML printer does (the
// opening tag, each child indented by a tab, the closing tag, each line ended
// by a line feed, empty values as empty-element tags), with "&quot;" turned
// back into a double quote.
QString PrintSettingsElement(const char* name, const QVector<QPair<const char*, QString>>& children);
