#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/desktop.h"
#include "engine/base/prompter.h"
#include "fuzz/jailed_file_system.h"

namespace sundrel::fuzzing {

// Answers questions from a fuzzed bit pattern, one bit per question, and keeps the
// texts so a harness can tell how a command ended.
class AnsweringPrompter : public Prompter {
  public:
    explicit AnsweringPrompter(std::uint64_t answers) : answers_(answers) {}
    void inform(const std::string& text, const std::string&, MessageIcon) override {
        texts.push_back(text);
    }
    bool ask(const std::string& text, const std::string&, MessageIcon, QuestionId) override {
        texts.push_back(text);
        const bool yes = (answers_ & 1) != 0;
        answers_ >>= 1;
        return yes;
    }
    std::vector<std::string> texts;

  private:
    std::uint64_t answers_;
};

// No desktop effects. The trash is only allowed inside the jail, where a trashed file
// is simply removed: the harness checks the directory afterwards.
class JailDesktop : public Desktop {
  public:
    explicit JailDesktop(JailedFileSystem& jail) : jail_(jail) {}
    bool move_to_recycle_bin(const std::string& path) override {
        jail_.note_change(path);
        return jail_.inside(path) && ::unlink(path.c_str()) == 0;
    }
    bool explore_folder(const std::string&) override { return true; }
    bool power_off() override { return true; }
    void end_program() override {}

  private:
    JailedFileSystem& jail_;
};

}  // namespace sundrel::fuzzing
