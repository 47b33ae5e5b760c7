// The table of watched views and the SIGBUS handler that repairs them (see
// view_faults.h). The handler uses only lock-free atomics, mmap, sigaction and
// raise, all safe in a signal handler.
#include "platform/posix/view_faults.h"

#include <dlfcn.h>
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

// Named, not anonymous: the table's type is that of an exported variable.
namespace posix_view_faults {

constexpr int kWatchedViews = 64;      // views one process can hold at once
constexpr size_t kMaxNameBytes = 241;  // a block name and its NUL

// The life of a table entry. Only the thread that filled an entry empties it
// again; the handler moves it from kWatched to kLost through kRepairing.
enum ViewState : uint32_t {
    kFree,
    kFilling,    // being filled: no one else looks at it
    kWatched,    // start, length and name are valid
    kRepairing,  // the handler is putting zero pages over it
    kLost,       // the view is zero pages of its holder's own
};

struct WatchedView {
    std::atomic<uint32_t> state;
    std::atomic<uintptr_t> start;  // start, length and name: written before kWatched is stored
    std::atomic<size_t> length;    // whole pages
    char name[kMaxNameBytes];
};

using FaultHandler = void (*)(int, siginfo_t*, void*);

struct ViewFaultTable {
    uint32_t layout;                          // kTableLayout: both sides built from this code
    FaultHandler handler;                     // the owner's handler, which knows this table
    std::atomic<uint32_t> handler_installed;  // 0: no, 1: being installed, 2: yes
    struct sigaction previous;                // the disposition the handler replaced
    WatchedView views[kWatchedViews];
};

// The table's version (1; a change of meaning takes a new one) and size.
constexpr uint32_t kTableLayout = (1u << 24) | static_cast<uint32_t>(sizeof(ViewFaultTable));

void OnBusError(int signal_number, siginfo_t* info, void* context);

}  // namespace posix_view_faults

using namespace posix_view_faults;

// This copy's table, exported by the programs (platform/posix/CMakeLists.txt)
// and hidden in the modules (cmake/GaugeModule.cmake), so that every copy in a
// process finds the program's.
extern "C" {
__attribute__((visibility("default"))) constinit ViewFaultTable PosixBlockViewFaults = {
    kTableLayout, &OnBusError, {0}, {}, {}};
}

namespace {

// The table every copy in this process uses: the program's when it exports
// one of the same layout, else this copy's own.
ViewFaultTable* Table() {
    static ViewFaultTable* const table = [] {
        auto* program = static_cast<ViewFaultTable*>(dlsym(RTLD_DEFAULT, "PosixBlockViewFaults"));
        return program != nullptr && program->layout == kTableLayout ? program : &PosixBlockViewFaults;
    }();
    return table;
}

// The disposition the handler replaced, for a SIGBUS that is not a watched
// view's: its handler, or else the default action.
void PassOn(const ViewFaultTable& table, int signal_number, siginfo_t* info, void* context) {
    const struct sigaction& previous = table.previous;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal_number, info, context);
        return;
    }
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal_number);
        return;
    }
    // An ignored SIGBUS that someone sent stays ignored; a fault ends the
    // process even so, as does the default action: put it back and let the
    // signal come again when this handler returns (it is blocked until then).
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent && previous.sa_handler == SIG_IGN) return;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number);
}

// Puts zero pages over the view at entry (in kRepairing, owned by this
// handler) and marks it lost; false when the kernel refuses.
bool Repair(WatchedView& view) {
    void* zero = mmap(reinterpret_cast<void*>(view.start.load(std::memory_order_relaxed)),
                      view.length.load(std::memory_order_relaxed), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    view.state.store(zero == MAP_FAILED ? kWatched : kLost, std::memory_order_release);
    return zero != MAP_FAILED;
}

}  // namespace

void posix_view_faults::OnBusError(int signal_number, siginfo_t* info, void* context) {
    const int saved_errno = errno;
    ViewFaultTable& table = PosixBlockViewFaults;  // this handler's own: the table it was installed for
    // Only a fault has an address; a SIGBUS sent by kill() has none.
    const bool fault = info != nullptr && info->si_code > 0;
    const uintptr_t address = fault ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    for (WatchedView& view : table.views) {
        if (!fault) break;
        uint32_t state = view.state.load(std::memory_order_acquire);
        if (state != kWatched && state != kRepairing && state != kLost) continue;
        const uintptr_t start = view.start.load(std::memory_order_relaxed);
        if (address < start || address - start >= view.length.load(std::memory_order_relaxed)) continue;
        if (state == kWatched && view.state.compare_exchange_strong(state, kRepairing, std::memory_order_acq_rel)) {
            if (!Repair(view)) break;
        } else {
            // Another thread is repairing it, or has: wait for the zero pages.
            while (view.state.load(std::memory_order_acquire) == kRepairing) sched_yield();
        }
        // The access is made again, on the zero pages.
        errno = saved_errno;
        return;
    }
    PassOn(table, signal_number, info, context);
    errno = saved_errno;
}

namespace {

// Installs the table's handler once; waits while another thread does.
void InstallHandler(ViewFaultTable& table) {
    uint32_t expected = 0;
    if (!table.handler_installed.compare_exchange_strong(expected, 1)) {
        while (table.handler_installed.load(std::memory_order_acquire) != 2) sched_yield();
        return;
    }
    if (&table == &PosixBlockViewFaults) {
        // The handler is this copy's code: if this copy is a module, it must
        // stay loaded as long as the handler can run.
        Dl_info self;
        if (dladdr(reinterpret_cast<void*>(&OnBusError), &self) != 0 && self.dli_fname != nullptr)
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    // The disposition to pass other faults on to is in place before the
    // handler can run.
    sigaction(SIGBUS, nullptr, &table.previous);
    struct sigaction action = {};
    action.sa_sigaction = table.handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
    table.handler_installed.store(2, std::memory_order_release);
}

WatchedView* FindWatched(ViewFaultTable& table, const void* address) {
    for (WatchedView& view : table.views) {
        const uint32_t state = view.state.load(std::memory_order_acquire);
        if ((state == kWatched || state == kRepairing || state == kLost) &&
            view.start.load(std::memory_order_relaxed) == reinterpret_cast<uintptr_t>(address))
            return &view;
    }
    return nullptr;
}

}  // namespace

bool WatchView(void* address, size_t length, const char* name) {
    ViewFaultTable& table = *Table();
    if (table.handler_installed.load(std::memory_order_acquire) != 2) InstallHandler(table);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (WatchedView& view : table.views) {
        uint32_t expected = kFree;
        if (!view.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
        view.start.store(reinterpret_cast<uintptr_t>(address), std::memory_order_relaxed);
        view.length.store((length + page - 1) / page * page, std::memory_order_relaxed);
        strncpy(view.name, name, kMaxNameBytes - 1);
        view.name[kMaxNameBytes - 1] = '\0';
        view.state.store(kWatched, std::memory_order_release);
        return true;
    }
    return false;
}

void ForgetView(const void* address) {
    WatchedView* view = FindWatched(*Table(), address);
    if (view == nullptr) return;
    for (;;) {
        uint32_t state = view->state.load(std::memory_order_acquire);
        if (state == kRepairing) {
            sched_yield();
            continue;
        }
        if (view->state.compare_exchange_weak(state, kFree, std::memory_order_acq_rel)) return;
    }
}

bool ViewLost(const void* address) {
    const WatchedView* view = FindWatched(*Table(), address);
    return view != nullptr && view->state.load(std::memory_order_acquire) == kLost;
}

bool NamedViewLost(const char* name) {
    for (const WatchedView& view : Table()->views)
        if (view.state.load(std::memory_order_acquire) == kLost && strcmp(view.name, name) == 0) return true;
    return false;
}
