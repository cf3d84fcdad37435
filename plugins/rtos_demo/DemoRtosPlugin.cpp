// The RTOS awareness plug-in of the demo scheduler (firmware/rtos/rtos.h).
// Everything it knows of the target comes through the host's callbacks: the
// layout of the task table from the debug information (GetSymInfo of the
// scheduler's variable and of the task type's members), the table itself
// through ReadMem. Kind 0 is the task list, kind 1 the stack use of each
// task. A waiting task's registers are the ones its PendSV switch saved.
#include "plugins/include/RtosPluginApi.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define RTOSDEMO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const RTOS_HOST_API* g_host = nullptr;

constexpr const char kRunningIcon[] = "control-000-small.png";
constexpr U32 kStackFill = 0xCDCDCDCDu;
constexpr U32 kFrameWords = 16;  // r4-r11, then r0-r3, r12, lr, pc, xPSR
const char* const kStates[] = {"Ready", "Running", "Waiting"};

// Offsets and sizes of what the plug-in reads, from the debug information.
struct Layout {
  bool valid = false;
  U32 sched = 0;       // address of g_rtos
  U32 tasks = 0;       // offset of its tasks array
  U32 count = 0;       // offset of count
  U32 current = 0;     // offset of current
  U32 taskSize = 0;    // one slot: the size of the tasks array / 4 slots
  U32 sp = 0, id = 0, state = 0, name = 0, nameSize = 0, base = 0, words = 0, runs = 0;
  U32 pendSv = 0;
};
Layout g_layout;

struct Task {
  U32 address = 0;
  U32 sp = 0;
  U32 id = 0;
  U32 state = 0;
  std::string name;
  U32 base = 0;
  U32 words = 0;
  U32 runs = 0;
};

bool Member(const char* symbol, const char* member, U32* offset, U32* size = nullptr)
{
  U32 where = 0;
  U32 bytes = 0;
  if (g_host->GetSymInfo(symbol, member, &where, &bytes) != 0)
    return false;
  *offset = where;
  if (size)
    *size = bytes;
  return true;
}

bool ReadWord(U32 address, U32* value)
{
  U8 bytes[4];
  if (g_host->ReadMem(address, 4, bytes) != 4)
    return false;
  *value = U32(bytes[0]) | U32(bytes[1]) << 8 | U32(bytes[2]) << 16 | U32(bytes[3]) << 24;
  return true;
}

bool FindLayout()
{
  if (g_layout.valid)
    return true;
  if (!g_host)
    return false;
  Layout l;
  U32 schedSize = 0;
  U32 tasksSize = 0;
  U32 unused = 0;
  if (!Member("g_rtos", nullptr, &l.sched, &schedSize) || l.sched == 0 || schedSize == 0)
    return false;
  bool ok = Member("g_rtos", "tasks", &l.tasks, &tasksSize) && Member("g_rtos", "count", &l.count) &&
            Member("g_rtos", "current", &l.current) && Member("rtos_task_t", "sp", &l.sp) &&
            Member("rtos_task_t", "id", &l.id) && Member("rtos_task_t", "state", &l.state) &&
            Member("rtos_task_t", "name", &l.name, &l.nameSize) && Member("rtos_task_t", "stack_base", &l.base) &&
            Member("rtos_task_t", "stack_words", &l.words) && Member("rtos_task_t", "runs", &l.runs, &unused);
  if (!ok || tasksSize == 0)
    return false;
  l.taskSize = tasksSize / 4;
  U32 pendSvSize = 0;
  Member("PendSV_Handler", nullptr, &l.pendSv, &pendSvSize);
  l.valid = true;
  g_layout = l;
  return true;
}

U32 TaskCount()
{
  U32 count = 0;
  if (!FindLayout() || !ReadWord(g_layout.sched + g_layout.count, &count))
    return 0;
  return count > 4 ? 4 : count;
}

bool ReadTask(U32 index, Task* task)
{
  if (!FindLayout() || index >= TaskCount())
    return false;
  std::vector<U8> slot(g_layout.taskSize);
  task->address = g_layout.sched + g_layout.tasks + index * g_layout.taskSize;
  if (g_host->ReadMem(task->address, g_layout.taskSize, slot.data()) != int(g_layout.taskSize))
    return false;
  const auto word = [&slot](U32 offset) {
    U32 value = 0;
    std::memcpy(&value, slot.data() + offset, sizeof value);
    return value;
  };
  task->sp = word(g_layout.sp);
  task->id = word(g_layout.id);
  task->state = word(g_layout.state);
  task->base = word(g_layout.base);
  task->words = word(g_layout.words);
  task->runs = word(g_layout.runs);
  const char* name = reinterpret_cast<const char*>(slot.data() + g_layout.name);
  task->name.assign(name, strnlen(name, g_layout.nameSize));
  return true;
}

U32 CurrentTaskAddress()
{
  U32 current = 0;
  if (!FindLayout() || !ReadWord(g_layout.sched + g_layout.current, &current))
    return 0;
  return current;
}

std::string Hex(U32 value)
{
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string Decimal(U32 value)
{
  return std::to_string(value);
}

// The columns once, then one row per task; the running one gets the icon.
void FillTasks(U32 handle)
{
  if (g_host->GetColumnCount(handle) == 0) {
    for (const char* title : {"ID", "Name", "State", "Stack Pointer", "Runs"})
      g_host->AddColumn(handle, title);
    // Room for the icon and a hexadecimal id.
    g_host->SetColumnWidth(handle, 0, 64);
  }
  g_host->ClearRows(handle);
  const U32 current = CurrentTaskAddress();
  const U32 count = TaskCount();
  for (U32 i = 0; i < count; ++i) {
    Task task;
    if (!ReadTask(i, &task))
      break;
    g_host->AddRow(handle);
    g_host->SetValue(handle, i, 0, Hex(task.id).c_str());
    g_host->SetValue(handle, i, 1, task.name.c_str());
    g_host->SetValue(handle, i, 2, task.state < 3 ? kStates[task.state] : "Unknown");
    g_host->SetValue(handle, i, 3, Hex(task.sp).c_str());
    g_host->SetValue(handle, i, 4, Decimal(task.runs).c_str());
    if (task.address == current)
      g_host->SetIcon(handle, i, 0, kRunningIcon);
  }
}

// Stack use: the words below the saved stack pointer in use now, and the
// peak from the fill pattern still untouched at the bottom.
void FillStacks(U32 handle)
{
  if (g_host->GetColumnCount(handle) == 0) {
    for (const char* title : {"Task", "Stack Base", "Size", "Used", "Peak"})
      g_host->AddColumn(handle, title);
  }
  g_host->ClearRows(handle);
  const U32 count = TaskCount();
  for (U32 i = 0; i < count; ++i) {
    Task task;
    if (!ReadTask(i, &task) || task.words == 0 || task.words > 4096)
      break;
    const U32 bytes = task.words * 4;
    std::vector<U8> stack(bytes);
    if (g_host->ReadMem(task.base, bytes, stack.data()) != int(bytes))
      break;
    U32 untouched = 0;
    while (untouched + 4 <= bytes) {
      U32 value = 0;
      std::memcpy(&value, stack.data() + untouched, 4);
      if (value != kStackFill)
        break;
      untouched += 4;
    }
    const U32 top = task.base + bytes;
    const U32 used = task.sp >= task.base && task.sp <= top ? top - task.sp : 0;
    g_host->AddRow(handle);
    g_host->SetValue(handle, i, 0, task.name.c_str());
    g_host->SetValue(handle, i, 1, Hex(task.base).c_str());
    g_host->SetValue(handle, i, 2, Decimal(bytes).c_str());
    g_host->SetValue(handle, i, 3, Decimal(used).c_str());
    g_host->SetValue(handle, i, 4, Decimal(bytes - untouched).c_str());
  }
}

int SupportsInfo(U32 kind)
{
  return kind <= 1 ? 1 : 0;
}

int GetTaskCount()
{
  return int(TaskCount());
}

int GetCurrTaskInfo(U32 index, void* record)
{
  Task task;
  if (!record || !ReadTask(index, &task))
    return -1;
  auto* info = static_cast<RTOS_TASK_INFO*>(record);
  info->id = task.id;
  std::snprintf(info->name, sizeof info->name, "%s", task.name.c_str());
  return 0;
}

U32 GetCurrTaskID()
{
  const U32 current = CurrentTaskAddress();
  const U32 count = TaskCount();
  for (U32 i = 0; i < count; ++i) {
    Task task;
    if (ReadTask(i, &task) && task.address == current)
      return task.id;
  }
  return 0;
}

// The index of a core register name in the saved frame: r4-r11 at 0 to 7,
// r0-r3 at 8 to 11, r12 12, lr 13, pc 14, xPSR 15; -1 for sp (computed) and
// names the frame lacks; -2 for sp.
int FrameSlot(const std::string& name)
{
  std::string n;
  for (char c : name)
    n += char(std::tolower(static_cast<unsigned char>(c)));
  if (n == "sp" || n == "r13")
    return -2;
  if (n == "lr" || n == "r14")
    return 13;
  if (n == "pc" || n == "r15")
    return 14;
  if (n == "xpsr" || n == "psr")
    return 15;
  if (n.size() >= 2 && n[0] == 'r' && std::isdigit(static_cast<unsigned char>(n[1]))) {
    const int r = std::atoi(n.c_str() + 1);
    if (r >= 0 && r <= 3)
      return 8 + r;
    if (r >= 4 && r <= 11)
      return r - 4;
    if (r == 12)
      return 12;
  }
  return -1;
}

int GetTaskRegsV2(U32 taskId, char*, U8* values, U8* states, const char* regNames, U32 regCount)
{
  if (!values || !states || !regNames)
    return -1;
  const U32 count = TaskCount();
  Task task;
  bool found = false;
  for (U32 i = 0; i < count && !found; ++i)
    found = ReadTask(i, &task) && task.id == taskId;
  // The running task's registers are the core's own.
  if (!found || task.address == CurrentTaskAddress())
    return -1;
  U32 frame[kFrameWords];
  if (g_host->ReadMem(task.sp, sizeof frame, reinterpret_cast<U8*>(frame)) != int(sizeof frame))
    return -1;
  // The core aligned the frame to 8 bytes when xPSR bit 9 is set.
  const U32 sp = task.sp + kFrameWords * 4 + ((frame[15] >> 9) & 1u) * 4;
  std::string names(regNames);
  U32 n = 0;
  size_t start = 0;
  while (n < regCount && start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string::npos)
      end = names.size();
    const int slot = FrameSlot(names.substr(start, end - start));
    if (slot != -1) {
      const unsigned long long value = slot == -2 ? sp : frame[slot];
      std::memcpy(values + 8 * n, &value, sizeof value);
      states[n] = 0;
    }
    ++n;
    start = end + 1;
  }
  return 0;
}

int OnDebugStart()
{
  g_layout = Layout();
  return FindLayout() ? 0 : -1;
}

int OnDebugEnd()
{
  g_layout = Layout();
  return 0;
}

int OnUpdate(U32 windowId)
{
  if (!g_host || !FindLayout())
    return -1;
  const U32 handle = g_host->GetListView(windowId);
  if (handle == 0)
    return -1;
  if (windowId == 0) {
    FillTasks(handle);
    // The host updates the task list after each halt: the stack use follows it.
    if (const U32 stacks = g_host->GetListView(1))
      FillStacks(stacks);
  } else if (windowId == 1) {
    FillStacks(handle);
  }
  return 0;
}

// Call levels restart where PendSV switches tasks.
int GetTraceResetAddrs(void* record)
{
  if (!record || !FindLayout() || g_layout.pendSv == 0)
    return -1;
  U32* words = static_cast<U32*>(record);
  words[0] = 1;
  words[1] = g_layout.pendSv & ~1u;
  return 0;
}

}  // namespace

RTOSDEMO_EXPORT int PLUGIN_GetName(char* name, U32 size)
{
  const char text[] = "Demo Scheduler";
  if (!name || size < sizeof text)
    return -1;
  std::memcpy(name, text, sizeof text);
  return 0;
}

RTOSDEMO_EXPORT int PLUGIN_GetVersion(U32* version)
{
  if (version)
    *version = 100;
  return 0;
}

RTOSDEMO_EXPORT int PLUGIN_SetAPI(const RTOS_HOST_API* host)
{
  g_host = host && host->count >= kRtosHostApiCount ? host : nullptr;
  return 0;
}

RTOSDEMO_EXPORT int PLUGIN_GetAPI(RTOS_PLUGIN_API* api, U32 count)
{
  if (!api || count < kRtosPluginApiCount)
    return -1;
  api->SupportsInfo = SupportsInfo;
  api->GetTaskCount = GetTaskCount;
  api->GetCurrTaskInfo = GetCurrTaskInfo;
  api->GetCurrTaskID = GetCurrTaskID;
  api->OnDebugStart = OnDebugStart;
  api->OnDebugEnd = OnDebugEnd;
  api->OnUpdate = OnUpdate;
  api->GetTraceResetAddrs = GetTraceResetAddrs;
  api->GetTaskRegsV2 = GetTaskRegsV2;
  return 0;
}
