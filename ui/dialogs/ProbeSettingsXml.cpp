/*
 * Looks up and reads values in a settings XML tree, and builds new groups as text through a
 * temporary XML document.
 */
#include "ui/dialogs/ProbeSettingsXml.h"

#include "core/XmlDocument.h"

CXmlNode FindSettingsElement(const CXmlNode& from, const char* name)
{
  return from.IsNull() ? CXmlNode() : from.FindNode(name, true);
}

U32 ReadSettingsU32(const CXmlNode& from, const char* name, U32 defaultValue)
{
  const CXmlNode node = FindSettingsElement(from, name);
  if (node.IsNull())
    return defaultValue;
  // The cast keeps the low 32 bits only, so 0x100000001 would be read as 1.
  return U32(node.GetValueU64(defaultValue));
}

QString SettingsHexText(U64 value)
{
  // Only the digits are put into upper case, so 255 gives "0xFF" with a small x.
  return QStringLiteral("0x") + QString::number(value, 16).toUpper();
}

QString PrintSettingsElement(const char* name, const QVector<QPair<const char*, QString>>& children)
{
  CXmlDocument doc;
  CXmlNode root = doc.CreateElement(name, nullptr);
  doc.GetDocumentNode().AppendChild(root);
  for (const auto& child : children)
    root.AppendChild(doc.CreateElement(child.first, child.second.toUtf8().constData()));
  QString text = QString::fromUtf8(doc.Print());
  text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  // One line feed after the closing tag, as after every line.
  while (text.endsWith(QLatin1String("\n\n")))
    text.chop(1);
  return text;
}
