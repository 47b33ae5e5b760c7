// Interface addresses, the URLs they give, and QR codes through libqrencode.
#include "web/program/reach.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace panel::web {
namespace {

// QrCodeLines pads the code by this many light modules on every side, so a code 21 modules wide
// becomes 29 across.
constexpr int kQuietZone = 4;  // light modules around a QR code

// True when the name starts with one of the prefixes: rfind(prefix, 0) matches only at position 0,
// so "mydocker0" does not count.
bool IsVirtual(const std::string& interface) {
    static const char* const kPrefixes[] = {"docker", "br-", "veth", "virbr", "lxc", "lxd", "podman", "cni"};
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return interface.rfind(prefix, 0) == 0; });
}

// fe80::/10: reachable only with the interface named.
bool IsLinkLocal(const std::string& address) {
    // inet_pton fails on IPv4 text and on bad input, giving false. Otherwise the first ten bits
    // must be 1111111010: fe80::1 (bytes FE 80) passes, and fec0::1 (C0 in the second byte) does
    // not.
    in6_addr bytes{};
    return inet_pton(AF_INET6, address.c_str(), &bytes) == 1 && bytes.s6_addr[0] == 0xFE &&
           (bytes.s6_addr[1] & 0xC0) == 0x80;
}

}  // namespace

// getifaddrs gives one entry per address, so an interface with both an IPv4 and an IPv6 address
// appears more than once; if the call fails, the result is empty.
std::vector<InterfaceAddress> MachineAddresses() {
    std::vector<InterfaceAddress> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes =
            family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr)
                : &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        if (inet_ntop(family, bytes, text, sizeof text) == nullptr) continue;
        found.push_back({entry->ifa_name, text, family == AF_INET6, (entry->ifa_flags & IFF_UP) != 0,
                         (entry->ifa_flags & IFF_LOOPBACK) != 0});
    }
    // The list belongs to getifaddrs and must be freed here; the name and address text were
    // already copied into the strings of found.
    freeifaddrs(list);
    return found;
}

std::vector<std::string> MachineNames() {
    std::vector<std::string> names;
    for (const InterfaceAddress& entry : MachineAddresses())
        names.push_back(entry.ipv6 ? "[" + entry.address + "]" : entry.address);
    char name[256] = {};
    // Passing one byte less than the buffer keeps a NUL at the end even if a long name is cut off;
    // an empty name is left out.
    if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') names.push_back(name);
    return names;
}

std::vector<std::string> ReachableUrls(const std::vector<InterfaceAddress>& interfaces, const std::string& listen,
                                       int port) {
    const bool any_ipv4 = listen == "0.0.0.0";
    const bool any = listen == "::";
    std::vector<const InterfaceAddress*> chosen;
    for (const InterfaceAddress& entry : interfaces) {
        if (!entry.up || entry.loopback) continue;
        // An IPv6 address counts only when listening on "::" and it is not link-local; an IPv4 one
        // counts for either wildcard. For any other listen value nothing is chosen.
        if (entry.ipv6 ? any && !IsLinkLocal(entry.address) : any_ipv4 || any) chosen.push_back(&entry);
    }
    // Interfaces that are not virtual go first; the sort is stable, so each group keeps the order
    // getifaddrs gave.
    std::stable_sort(chosen.begin(), chosen.end(), [](const InterfaceAddress* a, const InterfaceAddress* b) {
        return !IsVirtual(a->interface) && IsVirtual(b->interface);
    });
    std::vector<std::string> urls;
    for (const InterfaceAddress* entry : chosen) {
        const std::string host = entry->ipv6 ? "[" + entry->address + "]" : entry->address;
        urls.push_back("http://" + host + ":" + std::to_string(port) + "/");
    }
    return urls;
}

// Version 0 lets libqrencode pick the smallest version that fits; a null result, as for text that
// is too long, gives no lines.
std::vector<std::string> QrCodeLines(const std::string& text) {
    std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                    QRcode_free);
    std::vector<std::string> lines;
    if (!code) return lines;
    const int size = code->width + 2 * kQuietZone;
    const auto dark = [&](int x, int y) {
        x -= kQuietZone;
        y -= kQuietZone;
        return x >= 0 && y >= 0 && x < code->width && y < code->width && (code->data[y * code->width + x] & 1) != 0;
    };
    // Each text line covers rows y and y+1. With size 29 that makes 15 lines, and the lower half
    // of the last line falls outside the code and reads light.
    for (int y = 0; y < size; y += 2) {
        std::string line;
        for (int x = 0; x < size; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);
            line += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace panel::web
