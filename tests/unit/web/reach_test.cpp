// The addresses another machine reaches the panel at, from a list of
// interfaces made up for the test, and the QR code of one, read back as a
// tablet's camera would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/terminal_qr.h"
#include "web/program/reach.h"

namespace panel::web {
namespace {

// clang-format off
const std::vector<InterfaceAddress> kMachine = {
    {"lo",      "127.0.0.1",                   false, true,  true},
    {"lo",      "::1",                         true,  true,  true},
    {"docker0", "172.17.0.1",                  false, true,  false},
    {"eth0",    "192.168.1.20",                false, true,  false},
    {"eth0",    "2001:db8::20",                true,  true,  false},
    {"eth0",    "fe80::a00:27ff:fe4e:66a1",    true,  true,  false},
    {"wlan0",   "10.0.0.7",                    false, false, false},   // down
    {"veth12",  "169.254.3.1",                 false, true,  false},
    {"wlan1",   "10.1.0.9",                    false, true,  false},
};
// clang-format on

TEST(ReachableUrls, ListTheAddressesOfInterfacesThatAreUpAndNotLoopbackRealOnesFirst) {
    const struct {
        const char* listen;
        std::vector<std::string> urls;
    } rows[] = {
        {"0.0.0.0",
         {"http://192.168.1.20:9000/", "http://10.1.0.9:9000/", "http://172.17.0.1:9000/", "http://169.254.3.1:9000/"}},
        {"::",
         {"http://192.168.1.20:9000/", "http://[2001:db8::20]:9000/", "http://10.1.0.9:9000/",
          "http://172.17.0.1:9000/", "http://169.254.3.1:9000/"}},
        {"192.168.1.20", {}},
        {"127.0.0.1", {}},
        {"localhost", {}},
    };
    // The port passed here, 9000, is the one every expected URL carries.
    for (const auto& row : rows) EXPECT_EQ(ReachableUrls(kMachine, row.listen, 9000), row.urls) << row.listen;
    // A machine with nothing but loopback interfaces gives no URLs even for a wildcard listen
    // address.
    EXPECT_EQ(ReachableUrls({kMachine[0], kMachine[1]}, "0.0.0.0", 9000), std::vector<std::string>{})
        << "only loopback";
}

TEST(ReachableUrls, ThisMachinesOwnListHasItsLoopbackAddress) {
    const std::vector<InterfaceAddress> own = MachineAddresses();
    bool loopback = false;
    // Both the address text and the loopback flag must match on the same entry.
    for (const InterfaceAddress& entry : own) loopback = loopback || (entry.address == "127.0.0.1" && entry.loopback);
    EXPECT_TRUE(loopback);
}

TEST(QrCode, ReadsBackAsTheUrlItHolds) {
    // Reading back needs the zbarimg decoder; without it the test fails here instead of passing
    // unchecked.
    ASSERT_TRUE(testing_support::HaveQrDecoder()) << "zbarimg: scripts/setup.sh installs zbar-tools";
    // An IPv4 URL, a bracketed IPv6 one with the highest port, and a long one that needs a larger
    // code.
    const std::vector<std::string> urls = {"http://192.168.1.20:9000/", "http://[2001:db8::20]:65535/",
                                           "http://10.100.200.250:8080/" + std::string(200, 'x')};
    for (const std::string& url : urls) {
        const std::vector<std::string> lines = QrCodeLines(url);
        ASSERT_FALSE(lines.empty()) << url;
        EXPECT_EQ(testing_support::DecodeTerminalQr(lines), url);
        // Dark on light, with its quiet zone: the first two and last lines blank.
        EXPECT_EQ(lines[0].find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(lines[1].find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(lines.back().find_first_not_of(' '), std::string::npos);
    }
    // An empty list is how QrCodeLines reports text that does not fit, which is why each URL above
    // asserts a non-empty one.
    EXPECT_TRUE(QrCodeLines(std::string(8000, 'x')).empty()) << "too long for any QR code";
}

}  // namespace
}  // namespace panel::web
