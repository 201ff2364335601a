#include "foundation/gbk_text.h"

#include <iconv.h>

#include <cerrno>

#include "foundation/text_ops.h"

namespace sundrel {

namespace {

class Converter {
  public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can, appending to `out`; `in` is left at the first
    // byte not converted. False on an invalid or incomplete sequence.
    bool convert(std::string_view& in, std::string& out) {
        if (!valid()) {
            return false;
        }
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char* source = const_cast<char*>(in.data());
        std::size_t source_left = in.size();
        char buffer[256];
        bool ok = true;
        while (source_left > 0) {
            char* target = buffer;
            std::size_t target_left = sizeof buffer;
            const std::size_t result = iconv(handle_, &source, &source_left, &target, &target_left);
            const int error = errno;
            out.append(buffer, static_cast<std::size_t>(target - buffer));
            if (result == static_cast<std::size_t>(-1) && error != E2BIG) {
                ok = false;
                break;
            }
        }
        in.remove_prefix(in.size() - source_left);
        return ok;
    }

  private:
    iconv_t handle_;
};

}  // namespace

std::optional<std::string> utf8_to_gbk(std::string_view utf8) {
    // Opened once a thread: opening costs more than converting a manifest's line, and
    // a split writes three lines a piece. Each conversion starts from the initial state.
    thread_local Converter to_gbk("GBK", "UTF-8");
    thread_local Converter to_gb18030("GB18030", "UTF-8");
    std::string result;
    result.reserve(utf8.size());
    // Character by character, so that every character GBK has keeps its GBK bytes and
    // only the others take their GB18030 form. GBK drops some characters (the Unicode
    // tag characters) without an error; an empty result counts as failure too.
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = character_length(utf8, i);
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            result += utf8[i];
            ++i;
            continue;
        }
        if (length == 1) {
            return std::nullopt;
        }
        const std::size_t before = result.size();
        std::string_view character = utf8.substr(i, length);
        if (!to_gbk.convert(character, result) || result.size() == before) {
            result.resize(before);
            character = utf8.substr(i, length);
            if (!to_gb18030.convert(character, result) || result.size() == before) {
                return std::nullopt;
            }
        }
        i += length;
    }
    return result;
}

std::optional<std::string> gbk_to_utf8(std::string_view gbk) {
    thread_local Converter from_gb18030("UTF-8", "GB18030");
    thread_local Converter from_gbk("UTF-8", "GBK");
    std::string result;
    result.reserve(gbk.size() * 3 / 2);
    std::string_view rest = gbk;
    while (!rest.empty()) {
        if (from_gb18030.convert(rest, result)) {
            break;
        }
        if (rest.empty()) {
            return std::nullopt;
        }
        // GB18030 is a superset of GBK except for the single byte 0x80, which GBK (as
        // written by utf8_to_gbk) uses for the euro sign.
        std::string_view single = rest.substr(0, 1);
        const std::size_t before = result.size();
        if (!from_gbk.convert(single, result) || result.size() == before) {
            return std::nullopt;
        }
        rest.remove_prefix(1);
    }
    return result;
}

std::string gbk(std::string_view utf8) {
    // Only for the program's own fixed texts, which always convert; should one not,
    // its bytes are kept rather than lost.
    return utf8_to_gbk(utf8).value_or(std::string(utf8));
}

}  // namespace sundrel
