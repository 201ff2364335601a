// The profile parser and writer: any text parses, serialising is stable, and a key
// written is read back while every other key keeps its value.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/profile_file.h"

namespace {

// Strips only spaces and tabs from both ends; for example " \t[a " becomes "[a", so writable()
// sees its leading bracket.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// True if the text holds a carriage return or a line feed anywhere.
bool holds_line_end(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// What profile_write() lets through to set().
bool writable(std::string_view section, std::string_view key, std::string_view value) {
    // An empty or all-blank key passes here, since only a trimmed key that still has a first
    // character is checked for '['.
    return !holds_line_end(section) && !holds_line_end(key) && !holds_line_end(value) &&
           key.find('=') == std::string_view::npos &&
           (trimmed(key).empty() || trimmed(key).front() != '[');
}

// Aborting makes libFuzzer keep the input as a crash.
void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using sundrel::ProfileFile;
    FuzzedDataProvider input(data, size);
    // The fields are taken in a fixed order, and the profile text is whatever bytes remain after
    // them.
    const std::string section = input.ConsumeRandomLengthString(24);
    const std::string key = input.ConsumeRandomLengthString(24);
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string other_section = input.ConsumeRandomLengthString(24);
    const std::string other_key = input.ConsumeRandomLengthString(24);
    const std::string text = input.ConsumeRemainingBytesAsString();

    ProfileFile profile = ProfileFile::parse(text);
    // Read before set() so that the last check can compare it with the value after writing.
    const auto other_before = profile.raw_value(other_section, other_key);
    const std::string serialised = profile.serialise();
    const ProfileFile again = ProfileFile::parse(serialised);
    // Only the serialised form must come back unchanged; the original text is never compared with
    // it.
    require(again.serialise() == serialised);
    require(again.raw_value(other_section, other_key) == other_before);

    if (!writable(section, key, value)) {
        return 0;
    }
    profile.set(section, key, value);
    // The written value must show at once, and again after a serialise and a fresh parse.
    require(profile.raw_value(section, key) == value);
    const ProfileFile reread = ProfileFile::parse(profile.serialise());
    require(reread.raw_value(section, key) == value);
    // Another key keeps its value, unless it is the same key under another spelling.
    const auto other_after = reread.raw_value(other_section, other_key);
    require(other_after == other_before || other_after == value);
    return 0;
}
