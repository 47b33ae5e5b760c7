// The runner of the case files' commands; see case_runner.h.
#include "tests/cases/case_runner.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "frame/slot_text.h"
#include "host/commands/commands.h"
#include "platform/shared_memory.h"

using namespace panel;

namespace {

// One case of a file: the file name without its directories, and the case's parsed script.
struct Case {
    std::string file;
    CaseScript script;
};

// The scenario commands the recording host cannot carry out: it draws
// nothing, and has no pointer, failure, lighting or selection to set.
bool RecordingHostRuns(CommandKind kind) {
    // A command of any kind not listed here is treated as runnable.
    switch (kind) {
        case CommandKind::kHover:
        case CommandKind::kFailure:
        case CommandKind::kLighting:
        case CommandKind::kSelect:
        case CommandKind::kDump:
        case CommandKind::kPng:
        case CommandKind::kOutline: return false;
        default: return true;
    }
}

// Reads a case file; false with one "FILE: line N: what" per problem.
bool ReadCases(const std::string& path, std::vector<Case>* cases, std::vector<std::string>* errors) {
    // The file is read in binary so its bytes reach ParseCases unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errors->push_back(path + ": cannot read");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<CaseScript> scripts;
    std::vector<std::string> problems;
    ParseCases(text.str(), &scripts, &problems);
    // Each scenario-only command adds a problem at its own line, so the whole file is refused
    // before any case runs.
    for (const CaseScript& script : scripts)
        for (const Command& command : script.commands)
            if (!RecordingHostRuns(command.kind))
                problems.push_back(LineError(command.line, std::string("\"") + command.verb +
                                                               "\" runs in scenarios only: the recording host of the "
                                                               "cases draws nothing and has no pointer, failure, "
                                                               "lighting or selection"));
    for (const std::string& problem : problems) errors->push_back(path + ": " + problem);
    // With no slash or backslash, find_last_of gives npos and npos + 1 is 0, so the whole path is
    // kept.
    const std::string file_name = path.substr(path.find_last_of("/\\") + 1);
    // Scripts are kept even when there are problems; RunCaseProgram then runs none of them because
    // errors is not empty.
    for (CaseScript& script : scripts) cases->push_back({file_name, std::move(script)});
    return problems.empty();
}

// Quote and backslash are escaped, other printable ASCII stays as it is, zero becomes \0 and any
// other byte \xHH; the bytes o, k, 0, 7 print as "ok\0\x07".
std::string Printable(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c == 0) {
            out += "\\0";
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

// Two upper-case digits per byte, so "A=" becomes "413D", the form the second process gets on its
// command line.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02X", c);
        out += hex;
    }
    return out;
}

// An odd length or any non-hex digit fails, so "413D" gives the two bytes "A=" and "41D" gives
// nothing.
bool Unhex(const std::string& hex, std::string* bytes) {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigitValue(hex[i]), low = HexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        *bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// The slot's ten bytes for a text of at most ten: the text, then zero bytes.
std::string SlotBytes(const std::string& text) { return text + std::string(kSlotSize - text.size(), '\0'); }

// Opens the block as one more party for the length of `use`, which gets its
// bytes. Returns false (with *error) when the block cannot be opened.
bool WithBlock(const PassDataBlockInfo& block, const std::function<void(unsigned char* bytes, uint32_t size)>& use,
               std::string* error) {
    // The block is created or opened by its name and size with no file behind it, so the same name
    // reaches the same bytes the modules use.
    PlatformHandle handle =
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, block.size, block.name);
    if (handle == nullptr) {
        *error = std::string("cannot open block ") + block.name;
        return false;
    }
    // Offset 0 and length 0 map the whole block.
    void* view = PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0);
    if (view == nullptr) {
        PlatformCloseHandle(handle);
        *error = std::string("cannot map block ") + block.name;
        return false;
    }
    // use runs only while the view is mapped; the view is unmapped and the handle closed
    // afterwards, in that order.
    use(static_cast<unsigned char*>(view), block.size);
    PlatformUnmapViewOfFile(view);
    PlatformCloseHandle(handle);
    return true;
}

// Writes the slot's bytes, or checks that the block holds them; false with
// what is wrong in *problem.
bool WriteOrExpectSlot(bool write, const PassDataBlockInfo& block, uint32_t offset, const std::string& bytes,
                       std::string* problem) {
    const bool done = WithBlock(
        block,
        [&](unsigned char* view, uint32_t size) {
            // The sum is taken in 64 bits so an offset near 2^32 cannot wrap around and pass the
            // bound.
            if (static_cast<uint64_t>(offset) + kSlotSize > size) {
                *problem = "offset past the block";
            } else if (write) {
                // Exactly kSlotSize bytes are copied, so bytes must hold at least ten; SlotBytes
                // and ChildSlot both give exactly ten.
                memcpy(view + offset, bytes.data(), kSlotSize);
            } else {
                std::string held(reinterpret_cast<char*>(view + offset), kSlotSize);
                if (held != bytes) *problem = "the block holds " + Printable(held);
            }
        },
        problem);
    // A failed open leaves its own message in *problem; the block's check leaves one only when the
    // slot is wrong.
    return done && problem->empty();
}

// Runs one case: it makes a fresh host, loads gauges into the slots the script declares and runs
// the commands in order.
class CaseRun {
public:
    // gauges_ starts with one empty Loaded per gauge the script names; each load command fills its
    // slot.
    CaseRun(const CaseSide& side, const CaseScript& script)
        : side_(side), script_(script), host_(side.make_host()), gauges_(script.gauges.size()) {}

    // Every gauge still installed when the case ends is killed here, whether the case passed or
    // failed.
    ~CaseRun() {
        for (Loaded& loaded : gauges_)
            if (loaded.installed) loaded.gauge->Kill();
    }

    // Runs the case; empty when it passed, else what failed and where.
    std::string Run() {
        // error_ is cleared before each command, and the first command that fails ends the run
        // with its line and verb.
        for (const Command& command : script_.commands) {
            error_.clear();
            if (!Execute(command)) return LineError(command.line, std::string(command.verb) + ": " + error_);
        }
        return {};
    }

private:
    struct Loaded {
        std::unique_ptr<CaseGauge> gauge;
        bool installed = false;
    };

    // Returns false so a command can fail with a single return Fail(...).
    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }

    // Children are counted from 0 among the children of the first element in the list; a null
    // children list gives "no element".
    ElementHeader* Child(CaseGauge& gauge, uint32_t index, int kind) {
        ElementHeader* root = gauge.header()->element_list[0];
        uint32_t i = 0;
        for (ElementHeader* const* child = root->children; child != nullptr && *child != nullptr; ++child, ++i)
            if (i == index) {
                if ((*child)->kind != kind) {
                    Fail("element " + std::to_string(index) + " is of another kind");
                    return nullptr;
                }
                return *child;
            }
        Fail("no element " + std::to_string(index));
        return nullptr;
    }

    bool Execute(const Command& c) {
        switch (c.kind) {
            case CommandKind::kLoad: {
                std::string problem;
                std::unique_ptr<CaseGauge> gauge = host_->Load(c.text, &problem);
                if (!gauge) return Fail(problem);
                // The load also fails when the module's gauge header names a gauge other than the
                // one the case asked for.
                if (c.text != gauge->header()->name)
                    return Fail(std::string("the module holds ") + gauge->header()->name);
                gauges_.at(c.gauge).gauge = std::move(gauge);
                return true;
            }
            case CommandKind::kVar: host_->Variables()[c.id] = c.value; return true;
            case CommandKind::kEvent: host_->ReceiveEvent(c.id); return true;
            // cycles_ goes up before each frame, so the first Generate of a case gets 1; in every
            // frame each installed gauge, in gauge order, is updated, then generated, then drawn.
            case CommandKind::kFrame:
                for (int64_t i = 0; i < c.count; ++i) {
                    ++cycles_;
                    for (Loaded& each : gauges_)
                        if (each.installed) {
                            each.gauge->Update();
                            each.gauge->Generate(cycles_);
                            each.gauge->Draw();
                        }
                }
                return true;
            // Both sides become strings of " 0xID"; an event with a nonzero value adds "(value
            // N)", which no expectation contains, so such an event always fails the match.
            case CommandKind::kExpectEvents: {
                std::string expected, actual;
                for (uint32_t id : c.ids) {
                    char text[32];
                    snprintf(text, sizeof text, " 0x%X", id);
                    expected += text;
                }
                for (const CaseEvent& event : host_->TakeEvents()) {
                    char text[48];
                    snprintf(text, sizeof text, event.value == 0 ? " 0x%X" : " 0x%X(value %u)", event.id, event.value);
                    actual += text;
                }
                if (expected != actual)
                    return Fail("expected" + expected + ", sent" + (actual.empty() ? " none" : actual));
                return true;
            }
            case CommandKind::kWrite:
            case CommandKind::kExpectSlot: {
                std::string problem;
                if (!WriteOrExpectSlot(c.kind == CommandKind::kWrite, *c.block, c.offset, SlotBytes(c.text), &problem))
                    return Fail(problem);
                return true;
            }
            // "--" plus the verb is what RunCaseProgram hands to ChildSlot, with four arguments
            // after the program name: block name, decimal offset and the slot's bytes in hex.
            case CommandKind::kChildWrite:
            case CommandKind::kChildExpectSlot: {
                const int code = side_.run_self(
                    {std::string("--") + c.verb, c.block->name, std::to_string(c.offset), Hex(SlotBytes(c.text))});
                if (code != 0) return Fail("the second process failed (exit code " + std::to_string(code) + ")");
                return true;
            }
            case CommandKind::kExpectZero: {
                std::string problem;
                const bool done = WithBlock(
                    *c.block,
                    [&](unsigned char* block, uint32_t size) {
                        // The range runs from offset to end with end excluded; the first nonzero
                        // byte is reported together with the whole range.
                        if (c.end > size) {
                            problem = "range past the block";
                            return;
                        }
                        for (uint32_t i = c.offset; i < c.end; ++i)
                            if (block[i] != 0) {
                                problem =
                                    "byte " + std::to_string(i) + " is " + std::to_string(block[i]) + "; bytes: " +
                                    Printable(std::string(reinterpret_cast<char*>(block + c.offset), c.end - c.offset));
                                return;
                            }
                    },
                    &problem);
                if (!done || !problem.empty()) return Fail(problem);
                return true;
            }
            default:
                // Every other command names a loaded gauge.
                return GaugeCommand(c, gauges_.at(c.gauge));  // after the gauge's load line: the reader saw to that
        }
    }

    bool GaugeCommand(const Command& c, Loaded& loaded) {
        CaseGauge* g = loaded.gauge.get();
        const std::string& name = script_.gauges.at(c.gauge);
        switch (c.kind) {
            case CommandKind::kClick: g->ClickPoint(c.x, c.y); return true;
            // The first click counts once; a repeating area then acts count more times, so hold 3
            // on the left area selects it four times and on the right area once.
            case CommandKind::kHold: {
                // An area with the repeat flag acts again every repeat period it is held.
                const int record = g->ClickPoint(c.x, c.y);
                if (record >= 0 && (g->MouseAreas()[record].mouse_flags & kMouseRepeat) != 0)
                    for (int64_t i = 0; i < c.count; ++i) g->ClickArea(static_cast<size_t>(record));
                return true;
            }
            case CommandKind::kInstall:
                if (loaded.installed) return Fail(name + " is installed already");
                // installed is set before Initialize and the problem check, so a gauge whose
                // install check fails is still killed when the case ends.
                g->Query();
                g->Install();
                loaded.installed = true;
                g->Initialize();
                if (std::string problem = g->InstallProblem(); !problem.empty()) return Fail(problem);
                return true;
            case CommandKind::kKill:
                if (!loaded.installed) return Fail(name + " is not installed");
                g->Kill();
                loaded.installed = false;
                return true;
            case CommandKind::kUpdate: g->Update(); return true;
            case CommandKind::kGenerate: g->Generate(static_cast<uint32_t>(c.count)); return true;
            case CommandKind::kDraw: g->Draw(); return true;
            case CommandKind::kClickMiss:
                // The record is reported counting from 1, as the case files number them.
                if (int record = g->ClickPoint(c.x, c.y); record >= 0)
                    return Fail("record " + std::to_string(record + 1) + " took the click");
                return true;
            case CommandKind::kClickArea: {
                const MouseArea* areas = g->MouseAreas();
                // c.count is a record number counting from 1; for 3, records 0 and 1 are checked
                // for EndOfList before record 2 is clicked.
                for (int64_t i = 0; areas != nullptr && i < c.count - 1; ++i)
                    if (areas[i].kind == kMouseEndOfList) return Fail("the list has fewer records");
                if (!g->ClickArea(static_cast<size_t>(c.count - 1))) return Fail("the record took no click");
                return true;
            }
            case CommandKind::kExpectImage: {
                auto* icon = reinterpret_cast<IconElement*>(Child(*g, c.element, kIconElement));
                if (icon == nullptr) return false;
                if (icon->image_index != c.count) return Fail("image " + std::to_string(icon->image_index));
                return true;
            }
            case CommandKind::kExpectText: {
                auto* string = reinterpret_cast<StringElement*>(Child(*g, c.element, kStringElement));
                if (string == nullptr) return false;
                if (string->text == nullptr) return Fail("no text buffer");
                // strnlen stops at text_capacity, so text with no zero byte is read no further
                // than its buffer.
                std::string text(string->text, strnlen(string->text, string->text_capacity));
                if (text != c.text) return Fail("text " + Printable(text));
                return true;
            }
            case CommandKind::kExpectBackground: {
                const PixelSize size = g->InstalledBackgroundSize();
                if (size.width != c.x || size.height != c.y)
                    return Fail("size " + std::to_string(size.width) + " x " + std::to_string(size.height));
                return true;
            }
            default:  // the commands ReadCases refuses
                return Fail("not a command the recording host carries out");
        }
    }

    const CaseSide& side_;
    const CaseScript& script_;
    std::unique_ptr<CaseHost> host_;
    std::vector<Loaded> gauges_;  // by the case's gauge index
    // Kept across frame commands for the whole case, so frame 2 then frame 1 gives the phases 1, 2
    // and 3.
    uint32_t cycles_ = 0;         // frames run: the phase Generate gets
    std::string error_;
};

// The second process of child-write and child-expect-slot: writes the slot's
// bytes, or checks that the block holds them; 0 when done.
int ChildSlot(bool write, const std::string& block, const std::string& offset, const std::string& hex) {
    std::string bytes, problem;
    SlotWrite slot;
    // The hex must give exactly the ten slot bytes, and ParseSlotWrite resolves the block name and
    // offset; bad arguments exit 2, a slot that cannot be written or does not match exits 1.
    if (!Unhex(hex, &bytes) || bytes.size() != kSlotSize || !ParseSlotWrite(block, offset, bytes, &slot, &problem)) {
        fprintf(stderr, "second process: bad arguments %s\n", problem.c_str());
        return 2;
    }
    if (!WriteOrExpectSlot(write, *slot.block, slot.offset, slot.text, &problem)) {
        fprintf(stderr, "second process: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int RunCaseProgram(int argc, char** argv, const CaseSide& side) {
    // The second-process form is checked first and needs exactly four arguments; anything else is
    // taken as a list of case files.
    if (argc == 5 && (strcmp(argv[1], "--child-write") == 0 || strcmp(argv[1], "--child-expect-slot") == 0))
        return ChildSlot(strcmp(argv[1], "--child-write") == 0, argv[2], argv[3], argv[4]);
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE.cases...\n", argv[0]);
        return 2;
    }
    std::vector<Case> cases;
    std::vector<std::string> errors;
    // Every file is read even after an error, so all problems are listed before the program exits
    // with 2 and runs no case.
    for (int i = 1; i < argc; ++i) ReadCases(argv[i], &cases, &errors);
    if (!errors.empty()) {
        for (const std::string& error : errors) fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    int passed = 0, failed = 0;
    for (const Case& c : cases) {
        std::string failure;
        {
            CaseRun run(side, c.script);
            failure = run.Run();
        }
        if (failure.empty()) {
            ++passed;
            printf("ok     %s: %s\n", c.file.c_str(), c.script.name.c_str());
        } else {
            ++failed;
            printf("FAILED %s: %s: %s\n", c.file.c_str(), c.script.name.c_str(), failure.c_str());
        }
        fflush(stdout);
    }
    printf("%d passed, %d failed\n", passed, failed);
    // The exit is 0 only when nothing failed and at least one case passed; files with no cases
    // give 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
