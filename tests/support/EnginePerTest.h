// Each test case of a program that links the engine gets an engine of its
// own: made before the case's fixture is constructed and destroyed after it
// is, so that no state of one case reaches the next. Included by the test
// mains built for such programs.
#pragma once

#include "device/Engine.h"

#include <gtest/gtest.h>

#include <memory>

class EnginePerTest : public testing::EmptyTestEventListener {
public:
  void OnTestStart(const testing::TestInfo&) override { m_engine = std::make_unique<CEngine>(); }
  void OnTestEnd(const testing::TestInfo&) override { m_engine.reset(); }

private:
  std::unique_ptr<CEngine> m_engine;
};

inline void GiveEachTestAnEngine()
{
  testing::UnitTest::GetInstance()->listeners().Append(new EnginePerTest);
}
