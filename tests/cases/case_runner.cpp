// The case file reader and the runner of its commands; see case_runner.h.
#include "tests/cases/case_runner.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "frame/block_map.h"
#include "frame/slot_text.h"
#include "platform/shared_memory.h"

namespace {

struct Command {
    int line;
    std::vector<std::string> words;  // quoted texts already unescaped
};

struct Case {
    std::string file;
    std::string name;
    int line;
    std::vector<Command> commands;
};

// The size every opener of a block asks for.
std::optional<uint32_t> BlockSize(const std::string& name) {
    for (const PassDataBlockInfo& block : kPassDataBlocks)
        if (name == block.name) return block.size;
    return std::nullopt;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a line into words; false with *error on a malformed text.
bool SplitLine(const std::string& line, std::vector<std::string>* words, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string text;
            for (++i;; ++i) {
                if (i >= line.size()) {
                    *error = "unterminated text";
                    return false;
                }
                if (line[i] == '"') break;
                if (line[i] != '\\') {
                    text += line[i];
                    continue;
                }
                if (++i >= line.size()) {
                    *error = "unterminated escape";
                    return false;
                }
                char e = line[i];
                if (e == '0') {
                    text += '\0';
                } else if (e == '\\' || e == '"') {
                    text += e;
                } else if (e == 'x' && i + 2 < line.size() && HexValue(line[i + 1]) >= 0 &&
                           HexValue(line[i + 2]) >= 0) {
                    text += static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2]));
                    i += 2;
                } else {
                    *error = std::string("unknown escape \\") + e;
                    return false;
                }
            }
            ++i;
            words->push_back(text);
        } else {
            size_t end = line.find_first_of(" \t\r#\"", i);
            if (end == std::string::npos) end = line.size();
            words->push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool ReadCases(const std::string& path, std::vector<Case>* cases, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot read";
        return false;
    }
    std::string file_name = path.substr(path.find_last_of("/\\") + 1);
    Case* open = nullptr;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::vector<std::string> words;
        std::string problem;
        if (!SplitLine(line, &words, &problem)) {
            *error = path + ":" + std::to_string(number) + ": " + problem;
            return false;
        }
        if (words.empty()) continue;
        if (words[0] == "case") {
            if (open != nullptr || words.size() != 2) {
                *error = path + ":" + std::to_string(number) + ": \"case NAME\" outside a case expected";
                return false;
            }
            cases->push_back({file_name, words[1], number, {}});
            open = &cases->back();
        } else if (words[0] == "end") {
            if (open == nullptr) {
                *error = path + ":" + std::to_string(number) + ": \"end\" outside a case";
                return false;
            }
            open = nullptr;
        } else if (open == nullptr) {
            *error = path + ":" + std::to_string(number) + ": command outside a case";
            return false;
        } else {
            open->commands.push_back({number, words});
        }
    }
    if (open != nullptr) {
        *error = path + ": case " + open->name + " has no \"end\"";
        return false;
    }
    return true;
}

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

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[3];
        snprintf(hex, sizeof hex, "%02X", c);
        out += hex;
    }
    return out;
}

bool Unhex(const std::string& hex, std::string* bytes) {
    if (hex.size() % 2 != 0) return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        *bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

// The slot's ten bytes for a text: the text, then zero bytes.
bool SlotBytes(const std::string& text, std::string* bytes) {
    if (text.size() > kSlotSize) return false;
    *bytes = text + std::string(kSlotSize - text.size(), '\0');
    return true;
}

// Opens the block as one more party for the length of `use`, which gets its
// bytes. Returns false (with *error) when the block cannot be opened.
bool WithBlock(const std::string& name, const std::function<void(unsigned char* bytes, uint32_t size)>& use,
               std::string* error) {
    std::optional<uint32_t> size = BlockSize(name);
    if (!size) {
        *error = "unknown block " + name;
        return false;
    }
    PlatformHandle handle =
        PlatformCreateFileMappingA(kPlatformInvalidHandle, nullptr, kPageReadWrite, 0, *size, name.c_str());
    if (handle == nullptr) {
        *error = "cannot open block " + name;
        return false;
    }
    void* view = PlatformMapViewOfFile(handle, kFileMapAllAccess, 0, 0, 0);
    if (view == nullptr) {
        PlatformCloseHandle(handle);
        *error = "cannot map block " + name;
        return false;
    }
    use(static_cast<unsigned char*>(view), *size);
    PlatformUnmapViewOfFile(view);
    PlatformCloseHandle(handle);
    return true;
}

bool ParseNumber(const std::string& word, long long* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    *value = strtoll(word.c_str(), &end, 0);
    return *end == '\0';
}

bool ParseReal(const std::string& word, double* value) {
    if (word.empty()) return false;
    char* end = nullptr;
    *value = strtod(word.c_str(), &end);
    return *end == '\0';
}

class CaseRun {
public:
    CaseRun(const CaseSide& side) : side_(side), host_(side.make_host()) {}

    ~CaseRun() {
        for (auto& [alias, gauge] : gauges_)
            if (gauge.installed) gauge.gauge->Kill();
    }

    // Runs the case; empty when it passed, else what failed and where.
    std::string Run(const Case& c) {
        for (const Command& command : c.commands) {
            error_.clear();
            if (!Execute(command.words) || !error_.empty())
                return "line " + std::to_string(command.line) + ": " + command.words[0] + ": " + error_;
        }
        return {};
    }

private:
    struct Loaded {
        std::unique_ptr<CaseGauge> gauge;
        bool installed = false;
    };

    bool Fail(const std::string& message) {
        error_ = message;
        return false;
    }

    Loaded* Gauge(const std::string& alias) {
        auto found = gauges_.find(alias);
        if (found == gauges_.end()) {
            Fail("no gauge loaded as " + alias);
            return nullptr;
        }
        return &found->second;
    }

    ElementHeader* Child(Loaded* loaded, long long index, int kind) {
        ElementHeader* root = loaded->gauge->header()->element_list[0];
        long long i = 0;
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

    bool Arguments(const std::vector<std::string>& words, size_t count) {
        if (words.size() == count + 1) return true;
        return Fail("takes " + std::to_string(count) + " arguments");
    }

    bool Execute(const std::vector<std::string>& w) {
        const std::string& verb = w[0];
        long long a = 0, b = 0;
        if (verb == "load") {
            if (!Arguments(w, 2)) return false;
            if (gauges_.count(w[1]) != 0) return Fail("alias " + w[1] + " is taken");
            for (auto& [alias, loaded] : gauges_)
                if (w[2] == loaded.gauge->header()->name) return Fail(w[2] + " is loaded already");
            std::string problem;
            std::unique_ptr<CaseGauge> gauge = host_->Load(w[2], &problem);
            if (!gauge) return Fail(problem);
            if (w[2] != gauge->header()->name) return Fail(std::string("the module holds ") + gauge->header()->name);
            gauges_[w[1]].gauge = std::move(gauge);
            return true;
        }
        static const char* const kRoutines[] = {"query", "install", "initialize", "update", "draw", "kill"};
        for (const char* routine : kRoutines) {
            if (verb != routine) continue;
            Loaded* loaded = Arguments(w, 1) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            CaseGauge& g = *loaded->gauge;
            if (verb == "query") g.Query();
            if (verb == "install") {
                g.Install(), loaded->installed = true;
                if (std::string problem = g.InstallProblem(); !problem.empty()) return Fail(problem);
            }
            if (verb == "initialize") g.Initialize();
            if (verb == "update") g.Update();
            if (verb == "draw") g.Draw();
            if (verb == "kill") g.Kill(), loaded->installed = false;
            return true;
        }
        if (verb == "generate") {
            Loaded* loaded = Arguments(w, 2) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            if (!ParseNumber(w[2], &a)) return Fail("bad phase");
            loaded->gauge->Generate(static_cast<uint32_t>(a));
            return true;
        }
        if (verb == "set") {
            double value = 0;
            if (!Arguments(w, 2)) return false;
            if (!ParseNumber(w[1], &a) || !ParseReal(w[2], &value)) return Fail("bad variable or value");
            host_->Variables()[static_cast<uint32_t>(a)] = value;
            return true;
        }
        if (verb == "click" || verb == "click-miss") {
            Loaded* loaded = Arguments(w, 3) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            if (!ParseNumber(w[2], &a) || !ParseNumber(w[3], &b)) return Fail("bad point");
            int record = loaded->gauge->ClickPoint(static_cast<int>(a), static_cast<int>(b));
            if (verb == "click" && record < 0) return Fail("no area took the click");
            if (verb == "click-miss" && record >= 0)
                return Fail("record " + std::to_string(record + 1) + " took the click");
            return true;
        }
        if (verb == "click-area") {
            Loaded* loaded = Arguments(w, 2) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            if (!ParseNumber(w[2], &a) || a < 1) return Fail("bad record");
            const MouseArea* areas = loaded->gauge->MouseAreas();
            for (long long i = 0; areas != nullptr && i < a - 1; ++i)
                if (areas[i].kind == kMouseEndOfList) return Fail("the list has fewer records");
            if (!loaded->gauge->ClickArea(static_cast<size_t>(a - 1))) return Fail("the record took no click");
            return true;
        }
        if (verb == "expect-events") {
            std::vector<CaseEvent> sent = host_->TakeEvents();
            std::string expected, actual;
            for (size_t i = 1; i < w.size(); ++i) {
                if (!ParseNumber(w[i], &a)) return Fail("bad event id");
                char text[32];
                snprintf(text, sizeof text, " 0x%llX", a);
                expected += text;
            }
            for (const CaseEvent& event : sent) {
                char text[48];
                snprintf(text, sizeof text, event.value == 0 ? " 0x%X" : " 0x%X(value %u)", event.id, event.value);
                actual += text;
            }
            if (expected != actual) return Fail("expected" + expected + ", sent" + (actual.empty() ? " none" : actual));
            return true;
        }
        if (verb == "expect-image") {
            Loaded* loaded = Arguments(w, 3) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            if (!ParseNumber(w[2], &a) || !ParseNumber(w[3], &b)) return Fail("bad element or index");
            auto* icon = reinterpret_cast<IconElement*>(Child(loaded, a, kIconElement));
            if (icon == nullptr) return false;
            if (icon->image_index != b) return Fail("image " + std::to_string(icon->image_index));
            return true;
        }
        if (verb == "expect-text") {
            Loaded* loaded = Arguments(w, 3) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            if (!ParseNumber(w[2], &a)) return Fail("bad element");
            auto* string = reinterpret_cast<StringElement*>(Child(loaded, a, kStringElement));
            if (string == nullptr) return false;
            if (string->text == nullptr) return Fail("no text buffer");
            std::string text(string->text, strnlen(string->text, string->text_capacity));
            if (text != w[3]) return Fail("text " + Printable(text));
            return true;
        }
        if (verb == "expect-background") {
            Loaded* loaded = Arguments(w, 3) ? Gauge(w[1]) : nullptr;
            if (loaded == nullptr) return false;
            if (!ParseNumber(w[2], &a) || !ParseNumber(w[3], &b)) return Fail("bad size");
            PixelSize size = loaded->gauge->InstalledBackgroundSize();
            if (size.width != a || size.height != b)
                return Fail("size " + std::to_string(size.width) + " x " + std::to_string(size.height));
            return true;
        }
        if (verb == "write-slot" || verb == "expect-slot" || verb == "child-write-slot" ||
            verb == "child-expect-slot") {
            std::string bytes;
            if (!Arguments(w, 3)) return false;
            if (!ParseNumber(w[2], &a) || a < 0) return Fail("bad offset");
            if (!SlotBytes(w[3], &bytes)) return Fail("a slot holds ten bytes");
            if (verb == "child-write-slot" || verb == "child-expect-slot") {
                int code = side_.run_self({"--" + verb, w[1], w[2], Hex(bytes)});
                if (code != 0) return Fail("the second process failed (exit code " + std::to_string(code) + ")");
                return true;
            }
            std::string problem;
            bool done = WithBlock(w[1], [&](unsigned char* block, uint32_t size) {
                if (static_cast<uint64_t>(a) + kSlotSize > size) {
                    problem = "offset past the block";
                } else if (verb == "write-slot") {
                    memcpy(block + a, bytes.data(), kSlotSize);
                } else {
                    std::string held(reinterpret_cast<char*>(block + a), kSlotSize);
                    if (held != bytes) problem = "the block holds " + Printable(held);
                }
            }, &problem);
            if (!done || !problem.empty()) return Fail(problem);
            return true;
        }
        if (verb == "expect-zero") {
            if (!Arguments(w, 3)) return false;
            if (!ParseNumber(w[2], &a) || !ParseNumber(w[3], &b) || a < 0 || b < a) return Fail("bad range");
            std::string problem;
            bool done = WithBlock(w[1], [&](unsigned char* block, uint32_t size) {
                if (static_cast<uint64_t>(b) > size) {
                    problem = "range past the block";
                    return;
                }
                for (long long i = a; i < b; ++i)
                    if (block[i] != 0) {
                        problem = "byte " + std::to_string(i) + " is " + std::to_string(block[i]) +
                                  "; bytes: " + Printable(std::string(reinterpret_cast<char*>(block + a), static_cast<size_t>(b - a)));
                        return;
                    }
            }, &problem);
            if (!done || !problem.empty()) return Fail(problem);
            return true;
        }
        return Fail("unknown command");
    }

    const CaseSide& side_;
    std::unique_ptr<CaseHost> host_;
    std::map<std::string, Loaded> gauges_;
    std::string error_;
};

// The second process of child-write-slot and child-expect-slot: writes the
// slot, or checks that it holds the bytes; 0 when done.
int ChildSlot(bool write, const std::string& block, const std::string& offset_word, const std::string& hex) {
    long long offset = 0;
    std::string bytes, problem;
    if (!ParseNumber(offset_word, &offset) || offset < 0 || !Unhex(hex, &bytes) || bytes.size() != kSlotSize) {
        fprintf(stderr, "second process: bad arguments\n");
        return 2;
    }
    bool done = WithBlock(block, [&](unsigned char* view, uint32_t size) {
        if (static_cast<uint64_t>(offset) + kSlotSize > size) {
            problem = "offset past the block";
        } else if (write) {
            memcpy(view + offset, bytes.data(), kSlotSize);
        } else {
            std::string held(reinterpret_cast<char*>(view + offset), kSlotSize);
            if (held != bytes) problem = "the block holds " + Printable(held);
        }
    }, &problem);
    if (!done || !problem.empty()) {
        fprintf(stderr, "second process: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int RunCaseProgram(int argc, char** argv, const CaseSide& side) {
    if (argc == 5 && (strcmp(argv[1], "--child-write-slot") == 0 || strcmp(argv[1], "--child-expect-slot") == 0))
        return ChildSlot(strcmp(argv[1], "--child-write-slot") == 0, argv[2], argv[3], argv[4]);
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE.cases...\n", argv[0]);
        return 2;
    }
    std::vector<Case> cases;
    for (int i = 1; i < argc; ++i) {
        std::string error;
        if (!ReadCases(argv[i], &cases, &error)) {
            fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
    }
    int passed = 0, failed = 0;
    for (const Case& c : cases) {
        std::string failure;
        {
            CaseRun run(side);
            failure = run.Run(c);
        }
        if (failure.empty()) {
            ++passed;
            printf("ok     %s: %s\n", c.file.c_str(), c.name.c_str());
        } else {
            ++failed;
            printf("FAILED %s: %s: %s\n", c.file.c_str(), c.name.c_str(), failure.c_str());
        }
        fflush(stdout);
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 && passed > 0 ? 0 : 1;
}
