// Writes the mode control panel's layout (mcp/layout.h) as JSON, for the
// browser tests, which read positions from it instead of keeping copies:
//
//   mcp_layout_json OUT.json
//
//   {"face": {"width": 594, "height": 96},
//    "light_bar": {"x": 4, "y": 17, "width": 18, "height": 5},
//    "controls": {"hdg_window_help": {"role": "help", "x": 262, "y": 0, "width": 47, "height": 28}, ...}}
//
// "controls" keeps the table's order; a light bar is relative to its light.
#include <stdio.h>

#include <string>

#include "mcp/layout.h"

namespace {

const char* RoleName(McpRole role) {
    switch (role) {
        case kRoleHelp: return "help";
        case kRoleIncrease: return "increase";
        case kRoleDecrease: return "decrease";
        case kRoleButton: return "button";
        case kRolePress: return "press";
        case kRoleLight: return "light";
        case kRoleWindow: return "window";
        case kRolePicture: return "picture";
    }
    return "?";
}

std::string Box(const McpBox& box) {
    return "\"x\": " + std::to_string(box.x) + ", \"y\": " + std::to_string(box.y) +
           ", \"width\": " + std::to_string(box.width) + ", \"height\": " + std::to_string(box.height);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUT.json\n", argc > 0 ? argv[0] : "mcp_layout_json");
        return 2;
    }
    std::string json = "{\"face\": {\"width\": " + std::to_string(kMcpFaceWidth) +
                       ", \"height\": " + std::to_string(kMcpFaceHeight) + "},\n";
    json += " \"light_bar\": {" + Box(kMcpLightBar) + "},\n";
    json += " \"controls\": {\n";
    for (int i = 0; i < kMcpControlCount; ++i) {
        const McpControl& control = kMcpLayout[i];
        json += std::string("  \"") + control.name + "\": {\"role\": \"" + RoleName(control.role) + "\", " +
                Box(control.box) + "}" + (i + 1 < kMcpControlCount ? ",\n" : "\n");
    }
    json += " }}\n";
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr || fputs(json.c_str(), out) < 0 || fclose(out) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
