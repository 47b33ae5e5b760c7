// The Windows module entry: DllMain hands the module's entry
// (platform/module_entry.h) the module's instance handle on every call,
// whatever the reason, and returns what it returns (1).
#include <windows.h>

#include "platform/module_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    return ModuleEntry(instance, reason);
}
