// The evaluation tree of an expression: nodes owned by one list in the
// order they were built (children before parents), so that evaluation can
// walk it bottom-up and destruction frees it without recursion.
#pragma once

#include "values/Symbol.h"

#include <QString>

#include <memory>
#include <vector>

struct EXPR_NODE {
  QString text;
  EXPR_NODE* first = nullptr;
  EXPR_NODE* second = nullptr;
  // The right operand of ".", "->" or "::": its text names what the
  // operator looks up, so it is not resolved on its own.
  bool nameOnly = false;
  CSymbol value;
};

struct EXPR_TREE {
  std::vector<std::unique_ptr<EXPR_NODE>> nodes;  // children before parents
  EXPR_NODE* root = nullptr;
};
