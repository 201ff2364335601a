// The merge's check of its pieces. Each input describes a split (a source, enciphered
// or not, cut into pieces), then damages it: pieces changed, swapped, removed, a
// manifest with odd counts, paths, flags, check data and extra lines, and the answers
// to the questions. The merge runs on real files inside a directory of its own and
// must leave that directory exactly as it was unless it reports success, and never
// leave a temporary file. Pieces and recovery pieces may also be recorded at the user's
// files in a folder beside it (one of them with a piece's true bytes and hash): those
// are never changed, nor is any change of them tried.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/base/app_options.h"
#include "engine/base/engine_context.h"
#include "engine/base/sha256.h"
#include "engine/base/xxh128.h"
#include "engine/cipher/image_cipher.h"
#include "engine/commands/merge_command.h"
#include "engine/commands/source_backup.h"
#include "engine/manifest/manifest_value.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/gbk_text.h"
#include "fuzz/harness_fakes.h"
#include "fuzz/jailed_file_system.h"
#include "tests/support/oracles/image_cipher_oracle.h"

namespace {

using namespace sundrel;
using namespace sundrel::fuzzing;
namespace fs = std::filesystem;

// Once merges check "完整文件校验" they never report success with other bytes than the
// source's when the manifest carries check data: then set this, and the harness holds
// them to it.
constexpr bool merges_check_data = true;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Made once, removed at exit; on a file system in memory where there is one, as the
// merge syncs what it writes.
// Made once and removed at exit (never destroyed itself: the exit handler needs it);
// on a file system in memory where there is one, as the merge syncs what it writes.
const std::string& jail() {
    static const std::string& path = *[] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        auto* made = new std::string(std::string(base) + "/sundrel-fuzz-XXXXXX");
        require(mkdtemp(made->data()) != nullptr);
        *made += "/";
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(jail(), ignored);
        });
        return made;
    }();
    return path;
}

// The user's files, beside the jail: readable by the merge, never to be changed.
const std::string& outside() {
    static const std::string& path = *[] {
        auto* made = new std::string(jail().substr(0, jail().size() - 1) + "-outside/");
        fs::create_directory(*made);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(outside(), ignored);
        });
        return made;
    }();
    return path;
}

std::map<std::string, std::string> snapshot(const std::string& root = jail()) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().string().substr(root.size());
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        } else {
            files[name] = "<not a regular file>";
        }
    }
    return files;
}

void empty_jail() {
    for (const auto& entry : fs::directory_iterator(jail())) {
        fs::remove_all(entry.path());
    }
}

void write(const std::string& name, const std::string& bytes, const std::string& root = jail()) {
    std::ofstream out(root + name, std::ios::binary | std::ios::trunc);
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

struct Split {
    std::string source;              // the plain file the pieces rebuild
    std::vector<std::string> names;  // piece files, in order
    std::vector<std::string> bytes;  // as the split wrote them
    bool enciphered = false;
};

Split make_split(FuzzedDataProvider& input) {
    Split split;
    split.source = input.ConsumeRandomLengthString(4096);
    split.enciphered = input.ConsumeBool() && !split.source.empty();
    std::string image = split.source;
    if (split.enciphered) {
        const ByteBuffer enciphered = encrypt_image(
            {reinterpret_cast<const std::uint8_t*>(image.data()), image.size()}, image_password);
        image.assign(enciphered.begin(), enciphered.end());
    }
    const int count = input.ConsumeIntegralInRange(1, 4);
    std::size_t start = 0;
    for (int n = 1; n <= count; ++n) {
        const std::size_t end =
            n == count ? image.size() : input.ConsumeIntegralInRange(start, image.size());
        split.names.push_back("p" + std::to_string(n) + ".bin");
        split.bytes.push_back(image.substr(start, end - start));
        start = end;
    }
    return split;
}

// What the pieces on disk become: damaged in a few ways, in any order.
void damage(FuzzedDataProvider& input, std::vector<std::string>& pieces,
            std::vector<bool>& present) {
    for (int i = input.ConsumeIntegralInRange(0, 3); i > 0; --i) {
        const std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1);
        std::string& piece = pieces[n];
        switch (input.ConsumeIntegralInRange(0, 5)) {
            case 0:
                piece.resize(input.ConsumeIntegralInRange<std::size_t>(0, piece.size()));
                break;
            case 1:
                piece += input.ConsumeBytesAsString(input.ConsumeIntegralInRange(1, 8));
                break;
            case 2:
                if (!piece.empty()) {
                    piece[input.ConsumeIntegralInRange<std::size_t>(0, piece.size() - 1)] ^=
                        static_cast<char>(input.ConsumeIntegralInRange(1, 255));
                }
                break;
            case 3:
                std::swap(piece,
                          pieces[input.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1)]);
                break;
            case 4:
                present[n] = false;
                break;
            default:
                piece = input.ConsumeRandomLengthString(64);
                break;
        }
    }
}

std::string choose_path(FuzzedDataProvider& input, const std::string& own_name,
                        const std::vector<std::string>& names) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
        case 8:
            return outside() + "notes.txt";
        case 9:
            return outside() + "profile";  // a piece's bytes: its hash is true
        case 0:
            return own_name;  // relative: the manifest's directory, not the working one
        case 1:
            return jail() + names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
        case 2:
            return "missing.bin";
        case 3:
            return "moved/" + own_name;
        case 4:
            return "D:\\data\\" + own_name;
        case 5:
            return input.ConsumeRandomLengthString(32);
        default:
            return jail() + own_name;
    }
}

std::string choose_target(FuzzedDataProvider& input, const std::vector<std::string>& names) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
        case 0:
            return "out.bin";
        case 1:
            return jail() + "m.qorvani";
        case 2:
            return jail() + names[input.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
        case 3:
            return jail() + "sub/out.bin";
        case 4:
            return jail() + "missing dir/out.bin";
        case 5:
            return jail() + "../out.bin";
        case 6:
            return "\\\\server\\share\\out.bin";
        case 7:
            return input.ConsumeRandomLengthString(32);
        default:
            return jail() + "out.bin";
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    empty_jail();
    const Split split = make_split(input);
    std::vector<std::string> pieces = split.bytes;
    std::vector<bool> present(pieces.size(), true);
    damage(input, pieces, present);
    for (std::size_t n = 0; n < pieces.size(); ++n) {
        if (present[n]) {
            write(split.names[n], pieces[n]);
        }
    }
    if (input.ConsumeBool()) {
        fs::create_directory(jail() + "sub");
    }
    const std::size_t known = input.ConsumeIntegralInRange<std::size_t>(0, pieces.size() - 1);
    write("notes.txt", "the user's notes", outside());
    write("profile", split.bytes[known], outside());
    if (input.ConsumeBool()) {
        write("out.bin", "an older file of the same name");
    }

    // The manifest: the split's keys, each of them possibly off.
    const std::string target = choose_target(input, split.names);
    std::string manifest = input.ConsumeBool() ? input.ConsumeRandomLengthString(32) : "";
    manifest += "[" + gbk(std::string(manifest_section)) + "]\r\n";
    const int count = static_cast<int>(split.names.size());
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            manifest += key_line(std::string(count_key), std::to_string(count - 1));
            break;
        case 1:
            manifest += key_line(std::string(count_key), input.ConsumeRandomLengthString(8));
            break;
        default:
            manifest += key_line(std::string(count_key), std::to_string(count));
            break;
    }
    manifest += key_line(std::string(source_key), target);
    const bool flag_dropped = input.ConsumeIntegralInRange(0, 7) == 0;
    manifest +=
        key_line(std::string(enciphered_key), split.enciphered != flag_dropped ? "真" : "假");
    const bool odd_paths = input.ConsumeBool();
    for (int n = 1; n <= count; ++n) {
        const std::string& name = split.names[static_cast<std::size_t>(n - 1)];
        manifest += key_line(piece_key(n),
                             odd_paths ? choose_path(input, name, split.names) : jail() + name);
    }
    // Check data as a split writes it, whole or in part, describing the pieces as written.
    const int check_data = input.ConsumeIntegralInRange(0, 2);
    if (check_data > 0) {
        manifest += key_line("完整文件大小", std::to_string(split.source.size()));
        manifest += key_line("完整文件校验", hash_of(split.source));
        const bool sha256_form = input.ConsumeBool();
        for (int n = 1; n <= count - (check_data == 1 ? 1 : 0); ++n) {
            const std::string& bytes = split.bytes[static_cast<std::size_t>(n - 1)];
            manifest += key_line("文件大小" + std::to_string(n), std::to_string(bytes.size()));
            manifest += key_line("文件校验" + std::to_string(n), piece_hash_of(bytes, sha256_form));
        }
        // Recovery entries at the user's files, recorded with their true bytes.
        if (input.ConsumeBool()) {
            const int recovery = input.ConsumeIntegralInRange(1, 2);
            manifest += key_line("恢复文件数", std::to_string(recovery));
            for (int i = 1; i <= recovery; ++i) {
                const bool notes = input.ConsumeBool();
                const std::string bytes = notes ? "the user's notes" : split.bytes[known];
                const std::string number = std::to_string(i);
                manifest += key_line("恢复文件路径" + number,
                                     outside() + (notes ? "notes.txt" : "profile"));
                manifest += key_line("恢复文件大小" + number, std::to_string(bytes.size()));
                manifest += key_line("恢复文件校验" + number, piece_hash_of(bytes, sha256_form));
            }
        }
    }
    manifest += input.ConsumeRandomLengthString(64);
    write("m.qorvani", manifest);

    const auto before = snapshot();
    const auto outside_before = snapshot(outside());
    JailedFileSystem files(jail());
    files.allow_reading(outside());
    AnsweringPrompter prompter(input.ConsumeIntegral<std::uint64_t>());
    JailDesktop desktop(files);
    FixedOptions options{AppOptions{}};
    SourceBackup backup(files, prompter);
    const CommandOutcome outcome =
        merge_from_manifest(jail() + "m.qorvani", {prompter, files, desktop, options, backup});
    const auto after = snapshot();
    require(!files.reached_readable());
    require(snapshot(outside()) == outside_before);

    for (const auto& [name, bytes] : after) {
        require(name.find(".sundrel-") == std::string::npos);
    }
    if (outcome != CommandOutcome::completed) {
        require(after == before);
        return 0;
    }
    if (merges_check_data && check_data == 2) {
        bool rebuilt_source = false;
        for (const auto& [name, bytes] : after) {
            rebuilt_source = rebuilt_source || bytes == split.source;
        }
        require(rebuilt_source);
    }
    return 0;
}
