// Fake sound: devices and buffers are plain objects the fake keeps until
// ResetSound, so a test can look into any buffer, released ones included.
#include <string.h>

#include <algorithm>
#include <memory>

#include "platform/fake/fake_platform.h"
#include "platform/fake/fake_sound.h"
#include "platform/sound_hook.h"

namespace fake {

namespace {

// A device's number is its place in creation order, from 1: the first DirectSoundCreate after
// ResetSound gives number 1, the next 2. The device's address is the SoundDevice handle.
struct FakeSoundDevice {
    int number;
};

// The handles given out are the addresses of these owned objects. They stay in the vectors until
// ResetSound, so a handle keeps resolving even after Release, which only marks the buffer.
std::vector<std::unique_ptr<FakeSoundDevice>> gDevices;
std::vector<std::unique_ptr<FakeSoundBuffer>> gBuffers;
// Read and cleared by the very next Lock, whether that Lock fails or not.
uint32_t gSplitNextLock = 0;  // 0: no split
SoundPlayHook gPlayHook = nullptr;
void* gPlayHookContext = nullptr;

// A fixed non-null window value that tests can compare against. Nothing here dereferences it.
WindowHandle const kForegroundWindow = reinterpret_cast<WindowHandle>(static_cast<uintptr_t>(0x51A7E));

// What a call that runs normally gives: kSoundOk, or the success code (a
// positive one) that the test asked for with ReturnNext.
SoundResult gSuccess = kSoundOk;

// Logs the call; gives kSoundOk when the call is to run normally, otherwise
// the code the test asked for (ReturnNext) or the call's usual failure
// (FailNext). A positive code from ReturnNext is a success code: the call
// runs normally and then gives that code (Success()).
SoundResult Record(const char* name, std::vector<uint64_t> args, SoundResult failure) {
    // Cleared on every call, so a success code from ReturnNext affects only the call that used it
    // up.
    gSuccess = kSoundOk;
    int64_t code = 0;
    if (!RecordCall(name, std::move(args), {}, &code)) return kSoundOk;
    // For example, ReturnNext("Play", 1) makes Play run normally and then give 1 through
    // Success().
    if (code > 0) {
        gSuccess = static_cast<SoundResult>(code);
        return kSoundOk;
    }
    // RecordCall writes 0 for FailNext and for FailCall, so both give the call's own failure
    // value. A negative ReturnNext code is given back unchanged.
    return code != 0 ? static_cast<SoundResult>(code) : failure;
}

SoundResult Success() { return gSuccess; }

// Looks devices up by address, so a pointer from another source is never taken as a device.
bool KnownDevice(SoundDevice device) {
    return std::any_of(gDevices.begin(), gDevices.end(), [device](const auto& known) { return known.get() == device; });
}

}  // namespace

// Released buffers are found too. Callers that must refuse them check released themselves.
FakeSoundBuffer* SoundBufferOf(SoundBuffer buffer) {
    for (const auto& known : gBuffers)
        if (known.get() == buffer) return known.get();
    return nullptr;
}

// In creation order, released buffers included.
std::vector<SoundBuffer> SoundBuffers() {
    std::vector<SoundBuffer> buffers;
    for (const auto& known : gBuffers) buffers.push_back(known.get());
    return buffers;
}

int SoundDeviceCount() { return static_cast<int>(gDevices.size()); }

WindowHandle ForegroundWindow() { return kForegroundWindow; }

// Given 0, no split is armed.
void SplitNextLock(uint32_t first_region_bytes) { gSplitNextLock = first_region_bytes; }

void ResetSound() {
    gDevices.clear();
    gBuffers.clear();
    gSplitNextLock = 0;
    gPlayHook = nullptr;
    gPlayHookContext = nullptr;
}

}  // namespace fake

using fake::Arg;

// When forced to fail without a code, this call gives kSoundErrNoDriver rather than the generic
// error.
SoundResult PlatformDirectSoundCreate(const void* device_guid, SoundDevice* device, void* outer) {
    SoundResult forced =
        fake::Record("DirectSoundCreate", {Arg(device_guid), Arg(device), Arg(outer)}, kSoundErrNoDriver);
    if (forced != kSoundOk) return forced;
    // Arguments are checked only after logging, so a test also sees calls with bad arguments.
    if (device == nullptr || outer != nullptr) return kSoundErrInvalidParam;
    fake::gDevices.push_back(
        std::make_unique<fake::FakeSoundDevice>(fake::FakeSoundDevice{static_cast<int>(fake::gDevices.size()) + 1}));
    *device = fake::gDevices.back().get();
    return fake::Success();
}

WindowHandle PlatformGetForegroundWindow(void) {
    if (fake::RecordCall("GetForegroundWindow", {})) return nullptr;
    return fake::kForegroundWindow;
}

SoundResult PlatformDirectSoundSetCooperativeLevel(SoundDevice device, WindowHandle window, uint32_t level) {
    SoundResult forced = fake::Record("SetCooperativeLevel", {Arg(device), Arg(window), level}, kSoundErrGeneric);
    if (forced != kSoundOk) return forced;
    // Only the device is checked. The window and level are only logged.
    return fake::KnownDevice(device) ? fake::Success() : kSoundErrInvalidParam;
}

SoundResult PlatformDirectSoundCreateSoundBuffer(SoundDevice device, const SoundBufferDescription* description,
                                                 SoundBuffer* buffer, void* outer) {
    // When the description is present, its fields are spread into the log between the two
    // pointers, so a test can check size, flags and buffer_bytes directly.
    std::vector<uint64_t> args{Arg(device), Arg(description)};
    if (description != nullptr) {
        args.insert(args.end(), {description->size, description->flags, description->buffer_bytes,
                                 description->reserved, Arg(description->format)});
    }
    args.insert(args.end(), {Arg(buffer), Arg(outer)});
    SoundResult forced = fake::Record("CreateSoundBuffer", std::move(args), kSoundErrGeneric);
    if (forced != kSoundOk) return forced;
    if (!fake::KnownDevice(device) || description == nullptr || buffer == nullptr || outer != nullptr ||
        description->size != sizeof(SoundBufferDescription) || description->format == nullptr ||
        description->buffer_bytes == 0)
        return kSoundErrInvalidParam;
    auto made = std::make_unique<fake::FakeSoundBuffer>();
    made->description = *description;
    const auto* format = static_cast<const uint8_t*>(description->format);
    // Only kWaveFormatBasicBytes of the format are copied. Bytes past them are never seen by a
    // test.
    made->format.assign(format, format + kWaveFormatBasicBytes);  // a "fmt " chunk may end there
    // The buffer starts zero-filled, with buffer_bytes bytes.
    made->bytes.assign(description->buffer_bytes, 0);
    *buffer = made.get();
    fake::gBuffers.push_back(std::move(made));
    return fake::Success();
}

SoundResult PlatformSoundBufferLock(SoundBuffer buffer, uint32_t write_cursor, uint32_t write_bytes, void** region1,
                                    uint32_t* region1_bytes, void** region2, uint32_t* region2_bytes, uint32_t flags) {
    SoundResult forced = fake::Record("Lock",
                                      {Arg(buffer), write_cursor, write_bytes, Arg(region1), Arg(region1_bytes),
                                       Arg(region2), Arg(region2_bytes), flags},
                                      kSoundErrGeneric);
    // The split is taken before the forced-result check, so a forced failure still uses it up.
    uint32_t split = fake::gSplitNextLock;
    fake::gSplitNextLock = 0;
    if (forced != kSoundOk) return forced;
    fake::FakeSoundBuffer* fake_buffer = fake::SoundBufferOf(buffer);
    // The bound is summed in 64 bits so that cursor plus length cannot wrap around 32 bits.
    if (fake_buffer == nullptr || fake_buffer->released || region1 == nullptr || region1_bytes == nullptr ||
        uint64_t{write_cursor} + write_bytes > fake_buffer->bytes.size())
        return kSoundErrInvalidParam;
    // With write_bytes 100 and split 40, region1 is 40 bytes at the cursor and region2 is 60 bytes
    // right after it. With split 0 or split ≥ 100, region1 is all 100 bytes, region2 is null and
    // its length is 0. The two regions are always adjacent in the one vector.
    uint32_t first = split != 0 && split < write_bytes ? split : write_bytes;
    *region1 = fake_buffer->bytes.data() + write_cursor;
    *region1_bytes = first;
    if (region2 != nullptr) *region2 = first < write_bytes ? fake_buffer->bytes.data() + write_cursor + first : nullptr;
    if (region2_bytes != nullptr) *region2_bytes = write_bytes - first;
    return fake::Success();
}

SoundResult PlatformSoundBufferUnlock(SoundBuffer buffer, void* region1, uint32_t region1_bytes, void* region2,
                                      uint32_t region2_bytes) {
    SoundResult forced = fake::Record("Unlock", {Arg(buffer), Arg(region1), region1_bytes, Arg(region2), region2_bytes},
                                      kSoundErrGeneric);
    if (forced != kSoundOk) return forced;
    // Only the buffer is checked, released ones included. The regions and lengths are only logged.
    return fake::SoundBufferOf(buffer) != nullptr ? fake::Success() : kSoundErrInvalidParam;
}

SoundResult PlatformSoundBufferSetCurrentPosition(SoundBuffer buffer, uint32_t position) {
    SoundResult forced = fake::Record("SetCurrentPosition", {Arg(buffer), position}, kSoundErrGeneric);
    if (forced != kSoundOk) return forced;
    fake::FakeSoundBuffer* fake_buffer = fake::SoundBufferOf(buffer);
    if (fake_buffer == nullptr || fake_buffer->released) return kSoundErrInvalidParam;
    // The position is only stored. Lock and Play do not read it.
    fake_buffer->position = position;
    return fake::Success();
}

SoundResult PlatformSoundBufferPlay(SoundBuffer buffer, uint32_t reserved, uint32_t priority, uint32_t flags) {
    SoundResult forced = fake::Record("Play", {Arg(buffer), reserved, priority, flags}, kSoundErrGeneric);
    if (forced != kSoundOk) return forced;
    fake::FakeSoundBuffer* fake_buffer = fake::SoundBufferOf(buffer);
    if (fake_buffer == nullptr || fake_buffer->released) return kSoundErrInvalidParam;
    // The hook sees the whole buffer on each Play, whatever the position.
    ++fake_buffer->plays;
    if (fake::gPlayHook != nullptr)
        fake::gPlayHook(fake::gPlayHookContext, fake_buffer->bytes.data(),
                        static_cast<uint32_t>(fake_buffer->bytes.size()));
    return fake::Success();
}

SoundResult PlatformSoundBufferRestore(SoundBuffer buffer) {
    SoundResult forced = fake::Record("Restore", {Arg(buffer)}, kSoundErrGeneric);
    if (forced != kSoundOk) return forced;
    // A released buffer is still accepted here.
    return fake::SoundBufferOf(buffer) != nullptr ? fake::Success() : kSoundErrInvalidParam;
}

uint32_t PlatformSoundBufferRelease(SoundBuffer buffer) {
    // Forced failures are ignored and 0 is always given. An unknown buffer is skipped. A released
    // buffer stays readable until ResetSound.
    fake::RecordCall("Release", {Arg(buffer)});
    if (fake::FakeSoundBuffer* fake_buffer = fake::SoundBufferOf(buffer)) fake_buffer->released = true;
    return 0;
}

void PlatformSetSoundPlayHook(SoundPlayHook hook, void* context) {
    fake::gPlayHook = hook;
    // The context is dropped when the hook is cleared, so a later hook never gets a stale context.
    fake::gPlayHookContext = hook != nullptr ? context : nullptr;
}
