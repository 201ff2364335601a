/*
 * Builds the text of the two desktop files for a manifest extension: the shared-MIME-info XML
 * package and the desktop entry. Both files name the type through manifest_mime_type, so the
 * entry's MimeType line matches the type the package defines. desktop_exec_argument turns the
 * program into one Exec argument. Every function is a pure string builder with no shared state and
 * no required call order.
 */
#include "platform/desktop_files.h"

#include <string_view>

namespace sundrel {

namespace {

// Lowers only the ASCII letters A to Z, byte by byte, so other bytes pass unchanged; "SPL" gives
// "spl", and so the type application/x-sundrel-spl.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Covers the characters that could open markup or end a double-quoted attribute; an apostrophe
// passes unchanged because every value here sits in double quotes.
std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A manifest begins with its section header "[文件信息]" in GBK, written by some editors
// after a UTF-8 byte order mark. The escapes are those of the MIME package format.
constexpr std::string_view manifest_header = "[\\xce\\xc4\\xbc\\xfe\\xd0\\xc5\\xcf\\xa2]";
constexpr std::string_view byte_order_mark = "\\xef\\xbb\\xbf";

}  // namespace

std::string manifest_mime_type(const std::string& word) {
    return "application/x-sundrel-" + lower(word);
}

std::string mime_package_file(const std::string& word) {
    return "sundrel-" + lower(word) + ".xml";
}

std::string mime_package(const std::string& word) {
    const std::string header(manifest_header);
    // The magic matches at offset 0 twice, with and without the byte order mark, so a manifest in
    // either form is known by its content.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"" +
           xml_escaped(manifest_mime_type(word)) +
           "\">\n"
           "    <comment>Sundrel piece manifest</comment>\n"
           "    <comment xml:lang=\"zh_CN\">分割配置文件</comment>\n"
           "    <sub-class-of type=\"text/plain\"/>\n"
           "    <icon name=\"sundrel\"/>\n"
           "    <generic-icon name=\"text-x-generic\"/>\n"
           "    <glob pattern=\"*." +
           xml_escaped(word) +
           "\" case-sensitive=\"false\"/>\n"
           "    <magic priority=\"50\">\n"
           "      <match type=\"string\" offset=\"0\" value=\"" +
           header +
           "\"/>\n"
           "      <match type=\"string\" offset=\"0\" value=\"" +
           std::string(byte_order_mark) + header +
           "\"/>\n"
           "    </magic>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

std::string desktop_entry(const std::string& word, const std::string& program) {
    // The program goes in as one escaped argument followed by %f, so the desktop hands over a
    // single file; MimeType ends with ";", as the format's lists do.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=Sundrel\n"
           "GenericName=File Splitter\n"
           "GenericName[zh_CN]=文件分割合并\n"
           "Comment=Split files into pieces and join them again\n"
           "Comment[zh_CN]=文件分割与合并\n"
           "Exec=" +
           desktop_exec_argument(program) +
           " %f\n"
           "Icon=sundrel\n"
           "Terminal=false\n"
           "MimeType=" +
           manifest_mime_type(word) +
           ";\n"
           "Categories=Utility;\n";
}

std::string desktop_exec_argument(const std::string& argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted too, so it still counts as an argument.
    const bool quote = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
    std::string exec;
    if (quote) {
        exec += '"';
    }
    for (const char c : argument) {
        // Inside quotes only these four characters take a backslash; "%" is doubled either way, so
        // an unquoted "50%" becomes "50%%".
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            exec += '\\';
        }
        exec += c;
        if (c == '%') {
            exec += '%';
        }
    }
    if (quote) {
        exec += '"';
    }
    // The string-value escapes come on top of the quoting.
    std::string value;
    // Applied after the quoting, so a\b becomes "a\\b" and then "a\\\\b". A carriage return is not
    // reserved and stays unquoted, but it is still escaped here.
    for (const char c : exec) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

}  // namespace sundrel
