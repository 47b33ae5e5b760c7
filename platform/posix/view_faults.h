// Views of blocks that another party can cut short under their holders. A
// process keeps one table of the views it has mapped; a SIGBUS handler that
// finds the faulting address in a view puts zero pages over the whole view
// and marks it lost, so that its holder goes on reading and writing memory of
// its own instead of dying; any other SIGBUS goes to the handler that was there
// before.
//
// Every copy of this backend in a process (the program's and one in each
// module, which a module loaded with RTLD_LOCAL keeps to itself) uses the
// program's table and handler when the program exports them (our hosts do:
// see platform/posix/CMakeLists.txt), so that the handler's code never goes
// away with an unloaded module and the host sees the modules' lost views. A
// module in a program that exports none uses its own, and then stays loaded
// for the life of the process, since the handler chain may run its code.
#pragma once

#include <stddef.h>

// Watches the view mapped at address (length bytes, from the object called
// name): from now on a fault in it is repaired. Installs the handler on first
// use. False when the table is full: the caller must then not use the view.
bool WatchView(void* address, size_t length, const char* name);

// Stops watching the view at address, before the caller unmaps it; waits for
// a repair that another thread has begun.
void ForgetView(const void* address);

// Whether the view at address (watched) has lost its object.
bool ViewLost(const void* address);

// Whether any watched view of the object called name has lost it.
bool NamedViewLost(const char* name);
