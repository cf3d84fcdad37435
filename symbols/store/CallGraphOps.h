// The instruction-level operations the call graph engine asks for while it
// builds its table: calls with a known target, calls through a register,
// which addresses hold instructions and a function's own stack use, all
// answered by the core support module (ElfApi::GetCoreServices).
#pragma once

struct CALL_GRAPH_OPS;

namespace ElfApi {

// One table for the program; valid for its whole run.
const CALL_GRAPH_OPS* GetCallGraphOps();

}  // namespace ElfApi
