// Repair against a hostile manifest. Each input makes a genuine set with recovery pieces
// inside a directory of its own, then loses or damages files and records pieces and
// recovery pieces at the user's files beside it, at the rebuilt file, the manifest,
// links, FIFOs and folders of no file of the set. Repair then runs as `sundrel-cli
// repair` does. It must never change, nor try to change, a file of the user's; in its
// own directory it may only write regular files under a slot's name where nothing or a
// regular file was, with the recorded bytes; and it leaves no temporary file.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/sha256.h"
#include "engine/base/xxh128.h"
#include "engine/commands/merge_plan.h"
#include "engine/commands/repair_placement.h"
#include "engine/commands/split_request.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "engine/manifest/recovery_keys.h"
#include "engine/manifest/set_slots.h"
#include "engine/recovery/recovery_plan.h"
#include "engine/recovery/recovery_repair.h"
#include "engine/recovery/recovery_writer.h"
#include "foundation/gbk_text.h"
#include "fuzz/jailed_file_system.h"

namespace {

using namespace sundrel;
using namespace sundrel::fuzzing;
namespace fs = std::filesystem;

// Names the line of the broken rule before stopping.
void require(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "repair_fuzzer: rule of line %d broken\n", line);
        std::abort();
    }
}

std::string made_folder(const char* suffix) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string made = std::string(base) + "/sundrel-repair-fuzz-XXXXXX";
    require(mkdtemp(made.data()) != nullptr);
    made += suffix;
    fs::create_directories(made);
    return made + "/";
}

// The set's directory and the user's files beside it; removed at exit.
const std::string& jail() {
    static const std::string& path = *new std::string(made_folder(""));
    return path;
}
const std::string& outside() {
    static const std::string& path = *[] {
        auto* made = new std::string(jail().substr(0, jail().size() - 1) + "-outside/");
        fs::create_directory(*made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(outside(), ignored);
            fs::remove_all(jail(), ignored);
        });
        return made;
    }();
    return path;
}

// Every entry by kind, without following links: a regular file's bytes, a link's
// destination, or what else it is.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat info {};
        require(::lstat(path.c_str(), &info) == 0);
        std::string& value = entries[path.substr(root.size())];
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            value = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
        } else if (S_ISLNK(info.st_mode)) {
            value = "link:" + fs::read_symlink(path).string();
        } else if (S_ISDIR(info.st_mode)) {
            value = "folder";
        } else {
            value = "other";
        }
    }
    return entries;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    require(out.good());
}

std::string hash_of(const std::string& bytes) {
    return sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// A piece's check in either form a split has written: XXH3-128, or SHA-256 before it.
std::string piece_hash_of(const std::string& bytes, bool sha256_form) {
    return sha256_form
               ? hash_of(bytes)
               : xxh128_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::string key_line(const std::string& key, const std::string& value) {
    return gbk(key) + "=" + encode_manifest_value(value) + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    for (const std::string& root : {jail(), outside()}) {
        for (const auto& entry : fs::directory_iterator(root)) {
            fs::remove_all(entry.path());
        }
    }
    JailedFileSystem files(jail());
    files.allow_reading(outside());

    // A genuine set: K pieces, R recovery pieces, beside the manifest.
    const std::string target = jail() + "data.bin";
    const int k = input.ConsumeIntegralInRange(1, 4);
    const int r = input.ConsumeIntegralInRange(1, 2);
    std::vector<std::string> piece_paths;
    std::vector<std::string> bytes;
    std::string whole;
    for (int n = 1; n <= k; ++n) {
        piece_paths.push_back(piece_path_of(jail(), target, n));
        // Bytes made from two numbers, so the input goes to what is done to the set.
        const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 700);
        const auto seed = input.ConsumeIntegral<std::uint8_t>();
        std::string piece(length, '\0');
        for (std::size_t at = 0; at < length; ++at) {
            piece[at] =
                static_cast<char>((at * 131 + seed * 7 + static_cast<std::size_t>(n)) & 0xff);
        }
        bytes.push_back(piece);
        whole += bytes.back();
        write(piece_paths.back(), bytes.back());
    }
    std::vector<std::string> recovery_paths;
    for (int i = 1; i <= r; ++i) {
        recovery_paths.push_back(recovery_piece_path_of(jail(), target, i));
    }
    ProgressMeter quiet(nullptr, nullptr);
    const RecoveryWriteResult written =
        write_recovery_pieces(files, piece_paths, recovery_paths, 0644, false, quiet);
    require(written.ok());
    std::vector<std::string> recorded = piece_paths;
    std::vector<std::string> recorded_recovery = recovery_paths;

    // The user's files, one of them with a piece's bytes.
    write(outside() + "notes.txt", "the user's notes");
    write(outside() + "profile",
          bytes[input.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)]);
    fs::create_directory(jail() + "sub");
    if (input.ConsumeBool()) {
        write(target, "the source, kept beside its pieces");
    }

    // Losses, damage and hostile records.
    const auto any_place = [&](std::string own) {
        switch (input.ConsumeIntegralInRange(0, 7)) {
            case 0:
                return outside() + "notes.txt";
            case 1:
                return outside() + "profile";
            case 2:
                return target;
            case 3:
                return jail() + "data.qorvani";
            case 4:
                return jail() + "sub/" + own.substr(jail().size());
            case 5:
                return outside() + own.substr(jail().size());
            case 6:
                return jail() + "../" +
                       outside().substr(outside().rfind('/', outside().size() - 2) + 1) +
                       "notes.txt";
            default:
                return own;
        }
    };
    for (int round = input.ConsumeIntegralInRange(0, 4); round > 0; --round) {
        const std::size_t total = recorded.size() + recorded_recovery.size();
        const auto index = input.ConsumeIntegralInRange<std::size_t>(0, total - 1);
        std::string& record =
            index < recorded.size() ? recorded[index] : recorded_recovery[index - recorded.size()];
        const std::string own =
            index < recorded.size() ? piece_paths[index] : recovery_paths[index - recorded.size()];
        std::error_code ignored;
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                fs::remove(own, ignored);
                break;
            case 1:
                fs::remove(own, ignored);
                fs::create_symlink(outside() + (input.ConsumeBool() ? "notes.txt" : "profile"), own,
                                   ignored);
                break;
            case 2:
                fs::remove(own, ignored);
                ::mkfifo(own.c_str(), 0600);
                break;
            case 3:
                // A fresh file: never through a link or into a FIFO made before.
                fs::remove(own, ignored);
                write(own, "damaged" + std::to_string(input.ConsumeIntegral<std::uint8_t>()));
                break;
            case 4:
                if (fs::exists(outside() + own.substr(jail().size()))) {
                    break;
                }
                write(outside() + own.substr(jail().size()), "the user's file of a piece's name");
                record = any_place(own);
                break;
            default:
                record = any_place(own);
                break;
        }
    }

    std::string manifest = "[" + gbk(std::string(manifest_section)) + "]\r\n";
    manifest += key_line(std::string(count_key), std::to_string(k));
    manifest += key_line(std::string(source_key), target);
    manifest += key_line(std::string(enciphered_key), "假");
    const bool sha256_form = input.ConsumeBool();
    for (int n = 1; n <= k; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        manifest += key_line(piece_key(n), recorded[i]);
        manifest += key_line("文件大小" + std::to_string(n), std::to_string(bytes[i].size()));
        manifest += key_line("文件校验" + std::to_string(n), piece_hash_of(bytes[i], sha256_form));
    }
    manifest += key_line("完整文件大小", std::to_string(whole.size()));
    manifest += key_line("完整文件校验", hash_of(whole));
    manifest += key_line(recovery_keys::count, std::to_string(r));
    for (int i = 1; i <= r; ++i) {
        const auto at = static_cast<std::size_t>(i - 1);
        const std::string number = std::to_string(i);
        manifest += key_line(recovery_keys::path_prefix + number, recorded_recovery[at]);
        manifest += key_line(recovery_keys::size_prefix + number,
                             std::to_string(written.recovery[at].size));
        manifest += key_line(recovery_keys::hash_prefix + number, written.recovery[at].hash);
    }
    write(jail() + "data.qorvani", manifest);

    const auto before = snapshot(jail());
    const auto outside_before = snapshot(outside());

    // As `sundrel-cli repair` runs it.
    std::vector<std::string> slot_names;
    const auto plan = plan_merge(files, jail() + "data.qorvani");
    if (plan && plan->check) {
        RecoverySet set = recovery_set_of(*plan);
        ProgressMeter quiet(nullptr, nullptr);
        RecoveryCheck check = check_recovery_set(files, set, quiet);
        if (!check.intact()) {
            const RepairPlacement placement = place_repairs(*plan, set, check, files);
            if (placement.ok()) {
                repair_recovery_set(files, set, check, quiet);
            }
        }
    }

    if (files.reached_readable()) {
        std::fprintf(stderr, "repair_fuzzer: tried to change %s\n", files.reached_path().c_str());
    }
    require(!files.reached_readable());
    require(snapshot(outside()) == outside_before);
    const SetSlots slots(target);
    const auto after = snapshot(jail());
    for (const auto& [name, value] : after) {
        require(name.find(".sundrel-") == std::string::npos);
        const auto was = before.find(name);
        if (was != before.end() && was->second == value) {
            continue;
        }
        // Changed or new: a regular file of a slot's name, where nothing or a regular file
        // was, directly in the set's directory or its one other folder.
        require(value.starts_with("file:"));
        require(was == before.end() || was->second.starts_with("file:"));
        require(slots.slot_of(jail() + name).has_value() ||
                (name.starts_with("sub/") && slots.slot_of(jail() + name.substr(4)).has_value()));
    }
    for (const auto& [name, value] : before) {
        require(after.count(name) == 1);  // nothing removed
    }
    return 0;
}
