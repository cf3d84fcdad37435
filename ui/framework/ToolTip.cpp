#include "ui/framework/ToolTip.h"

#include "core/TextUtils.h"
#include "core/ToolTipSink.h"

namespace {

QString TakeValueToolTip(const QString& title, const QStringList& names, const QStringList& values)
{
  CToolTip* tip = CToolTip::Instance();
  tip->m_Title = title;
  tip->SetNameValueLists(names, values);
  return tip->GetText();
}

}  // namespace

CToolTip* CToolTip::Instance()
{
  static CToolTip* const tip = [] {
    static CToolTip instance;
    SetToolTipSink(TakeValueToolTip);
    return &instance;
  }();
  return tip;
}

void CToolTip::SetText(const QString& text)
{
  m_Description = WrapText(text).join(QLatin1Char('\n'));
}

void CToolTip::SetNameValueLists(const QStringList& names, const QStringList& values)
{
  m_Names.clear();
  m_Values.clear();
  for (int i = 0; i < names.size(); ++i) {
    m_Names.append(names.at(i));
    m_Values.append(i < values.size() ? values.at(i) : QString());
  }
}

void CToolTip::Clear()
{
  m_Title.clear();
  m_Description.clear();
  m_Names.clear();
  m_Values.clear();
}
