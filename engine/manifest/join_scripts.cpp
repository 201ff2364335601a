/*
 * Writes two standalone join scripts for a recipient set, one for POSIX sh and one for Windows
 * cmd. Each script checks every piece against its recorded size and SHA-256, then refuses to
 * overwrite an existing target. It then concatenates the pieces in order and checks the result,
 * deleting what it wrote on failure. The quoting helpers make piece and target names literal in
 * each shell.
 */
#include "engine/manifest/join_scripts.h"

#include "foundation/number_text.h"
#include "foundation/path_parts.h"

namespace sundrel {
namespace {

// A word sh takes literally: single quotes, a quote inside as '\''.
std::string sh_quoted(const std::string& text) {
    // Each quote closes the string, adds an escaped quote and reopens it. For example, it's
    // becomes 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// A name inside double quotes in a batch file: only "%" is expanded there.
std::string cmd_quoted(const std::string& text) {
    // A batch file turns "%%" into one "%", so "100%.bin" is written as "100%%.bin" in quotes.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The script text is built with LF only, and every LF is turned into CR LF here in one final pass.
std::string cmd_lines(const std::string& text) {
    std::string lines;
    for (const char c : text) {
        if (c == '\n') {
            lines += "\r\n";
        } else {
            lines += c;
        }
    }
    return lines;
}

}  // namespace

// save_directory is prefixed as is, so it must already end in a separator.
std::string join_sh_path_of(const std::string& save_directory, const std::string& source_path) {
    return save_directory + base_name_of(source_path) + ".join.sh";
}

std::string join_cmd_path_of(const std::string& save_directory, const std::string& source_path) {
    return save_directory + base_name_of(source_path) + ".join.cmd";
}

std::string join_sh_text(const RecipientSet& set) {
    const FileCheck whole = set.whole.value_or(FileCheck{});
    std::string text =
        "#!/bin/sh\n"
        "# Joins the pieces beside this script into the file named below and checks it,\n"
        "# with POSIX sh and coreutils only. Exit status 0 when the file is whole; 1 when\n"
        "# a piece is missing or damaged, the file exists already, or the joined file does\n"
        "# not match (what this script wrote is then removed).\n"
        "target=" +
        sh_quoted(set.target_name) +
        "\n"
        "cd -- \"$(dirname -- \"$0\")\" || exit 1\n"
        "if [ -e \"$target\" ] || [ -L \"$target\" ]; then\n"
        "    echo \"$target already exists: nothing was changed.\" >&2\n"
        "    exit 1\n"
        "fi\n"
        "if command -v sha256sum >/dev/null 2>&1; then\n"
        "    hashing=yes\n"
        "else\n"
        "    hashing=no\n"
        "    echo \"sha256sum is not installed: only the sizes are checked.\" >&2\n"
        "fi\n"
        "# check FILE SIZE SHA256: true when the file has that size and that hash.\n"
        "check() {\n"
        "    if [ ! -f \"$1\" ]; then\n"
        "        echo \"$1 is missing.\" >&2\n"
        "        return 1\n"
        "    fi\n"
        "    size=$(wc -c < \"$1\" | tr -d ' ') || return 1\n"
        "    if [ \"$size\" != \"$2\" ]; then\n"
        "        echo \"$1 is damaged: $size bytes, $2 expected.\" >&2\n"
        "        return 1\n"
        "    fi\n"
        "    [ \"$hashing\" = yes ] || return 0\n"
        "    sum=$(sha256sum < \"$1\") || return 1\n"
        "    if [ \"${sum%% *}\" != \"$3\" ]; then\n"
        "        echo \"$1 is damaged: its SHA-256 differs.\" >&2\n"
        "        return 1\n"
        "    fi\n"
        "}\n";
    // Every piece is checked before the target is created, so a missing or damaged piece ends the
    // script before anything is written.
    for (const RecipientPiece& piece : set.pieces) {
        text += "check " + sh_quoted(piece.name) + " " + number_text(piece.check.size) + " " +
                piece.check.hash + " || exit 1\n";
    }
    // created turns yes only after the noclobber creation succeeds. This lets fail remove only a
    // file this run made, and the trap sends interrupts through fail as well.
    text +=
        "created=no\n"
        "fail() {\n"
        "    [ \"$created\" = yes ] && rm -f -- \"$target\"\n"
        "    echo \"$target was not joined: $1\" >&2\n"
        "    exit 1\n"
        "}\n"
        "trap 'fail \"interrupted.\"' HUP INT TERM\n"
        "# Created only when nothing has that name, even if one appeared meanwhile.\n"
        "if ! (set -C; : > \"$target\") 2>/dev/null; then\n"
        "    echo \"$target already exists or can't be created: nothing was changed.\" >&2\n"
        "    exit 1\n"
        "fi\n"
        "created=yes\n"
        "join() {\n"
        "    cat -- \"$1\" >> \"$target\" || fail \"$1 could not be copied.\"\n"
        "}\n";
    // Pieces are appended with >> in the set's order. This order is the order the target must be
    // rebuilt in.
    for (const RecipientPiece& piece : set.pieces) {
        text += "join " + sh_quoted(piece.name) + "\n";
    }
    // The final check reuses check(). The trap is cleared only after the check passes, so a late
    // signal never deletes a verified file.
    text += "check \"$target\" " + number_text(whole.size) + " " + whole.hash +
            " || fail \"the joined file does not match the original.\"\n"
            "trap - HUP INT TERM\n"
            "echo \"$target joined and checked.\"\n";
    return text;
}

// chcp 65001 lets UTF-8 names through, and DisableDelayedExpansion keeps "!" in names literal.
std::string join_cmd_text(const RecipientSet& set) {
    const FileCheck whole = set.whole.value_or(FileCheck{});
    const std::string target = cmd_quoted(set.target_name);
    std::string text =
        "@echo off\n"
        "rem Joins the pieces beside this script into the file named below and checks it.\n"
        "rem Exit code 0 when the file is whole; 1 when a piece is missing or damaged, the\n"
        "rem file exists already, or the joined file does not match (it is then removed).\n"
        "setlocal EnableExtensions DisableDelayedExpansion\n"
        "chcp 65001 >nul\n"
        "cd /d \"%~dp0\"\n"
        "if exist " +
        target +
        " (\n"
        "  echo " +
        target +
        " already exists: nothing was changed.\n"
        "  exit /b 1\n"
        ")\n";
    // Dropping the opening quote makes the line set "piece=NAME". The quote that closed the name
    // then closes set's argument, and doubled "%" still reads back as one.
    for (const RecipientPiece& piece : set.pieces) {
        text += "set \"piece=" + cmd_quoted(piece.name).substr(1) +
                "\n"
                "call :check " +
                piece.check.hash + " || exit /b 1\n";
    }
    // The first copy creates the target from one piece. Each later copy rewrites it as
    // target+piece in binary mode, and /y suppresses the overwrite prompt.
    bool first = true;
    for (const RecipientPiece& piece : set.pieces) {
        const std::string name = cmd_quoted(piece.name);
        text += (first ? "copy /b /y " + name : "copy /b /y " + target + "+" + name) + " " +
                target + " >nul || goto failed\n";
        first = false;
    }
    // The target is checked like a piece. :failed is reached only by goto after copying has begun,
    // so it deletes only a target this run made.
    text += "set \"piece=" + target.substr(1) +
            "\n"
            "call :check " +
            whole.hash +
            " || goto failed\n"
            "echo " +
            target +
            " joined and checked.\n"
            "exit /b 0\n"
            "\n"
            ":failed\n"
            "del /f /q " +
            target +
            " 2>nul\n"
            "echo " +
            target +
            " was not joined.\n"
            "exit /b 1\n"
            "\n"
            "rem check SHA256: whether the file named by %piece% has that hash.\n"
            ":check\n"
            "if not exist \"%piece%\" (\n"
            "  echo \"%piece%\" is missing.\n"
            "  exit /b 1\n"
            ")\n"
            "set \"hash=\"\n"
            "for /f \"skip=1 delims=\" %%h in ('certutil -hashfile \"%piece%\" SHA256') do (\n"
            "  if not defined hash set \"hash=%%h\"\n"
            ")\n"
            "if defined hash set \"hash=%hash: =%\"\n"
            "if /i not \"%hash%\"==\"%~1\" (\n"
            "  echo \"%piece%\" is damaged: its SHA-256 differs.\n"
            "  exit /b 1\n"
            ")\n"
            "exit /b 0\n";
    // The conversion covers the whole text at once, including the :check routine, which takes the
    // first certutil line after its header and strips spaces from it.
    return cmd_lines(text);
}

}  // namespace sundrel
