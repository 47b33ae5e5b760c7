// How other machines reach the panel: the URLs of this machine's own
// addresses for a server listening on every address, and a QR code of one of
// them as terminal text, which a tablet's camera opens.
#pragma once

#include <string>
#include <vector>

namespace panel::web {

// One address of one of this machine's network interfaces.
struct InterfaceAddress {
    std::string interface;  // "eth0"
    std::string address;    // "192.168.1.20", "2001:db8::7"
    bool ipv6 = false;
    bool up = false;        // the interface is up
    bool loopback = false;  // the interface is a loopback one
};

// The addresses of this machine's interfaces (getifaddrs), IPv4 and IPv6.
std::vector<InterfaceAddress> MachineAddresses();

// The names other machines may address this one by, for a Host header: the
// address of each interface (IPv6 in brackets) and the host name.
std::vector<std::string> MachineNames();

// The URLs ("http://ADDRESS:PORT/", IPv6 in brackets) at which other
// machines reach a server listening on `listen`. For 0.0.0.0: the IPv4
// address of each interface that is up and not a loopback one; for "::" (which
// takes IPv4 too) those and the global IPv6 ones (link-local ones need a zone
// a browser cannot take). Interfaces of containers and virtual machines
// (docker, br-, veth, virbr, lxc, lxd, podman, cni) come last, since a tablet
// is seldom on their networks. Empty for any other address: it is its own.
std::vector<std::string> ReachableUrls(const std::vector<InterfaceAddress>& interfaces, const std::string& listen,
                                       int port);

// The QR code of text as terminal lines: each character stands for two
// modules one above the other ("▀", "▄", "█" or a space, ink where a module is
// dark), with a quiet zone of 4 light modules around the code. Empty when
// the text does not fit a QR code.
std::vector<std::string> QrCodeLines(const std::string& text);

}  // namespace panel::web
