/*
 * Turns a progress report into the window's status phrase: a verb for the step, plus the piece's
 * position when the report has one.
 */
#include "app/progress_text.h"

namespace sundrel {

namespace {

const char* step_verb(ProgressStep step) {
    switch (step) {
        case ProgressStep::backup:
            return "备份";
        case ProgressStep::enciphering:
            return "加密";
        case ProgressStep::writing_piece:
            return "写入";
        case ProgressStep::checking:
            return "校验";
        case ProgressStep::deciphering:
            return "解密";
        case ProgressStep::joining:
            return "合并";
        case ProgressStep::recovering:
            return "恢复";
        case ProgressStep::finished:
            return "完成";
    }
    // Reached only for a step value outside the enumerators.
    return "处理";
}

}  // namespace

std::string progress_step_text(const ProgressReport& progress) {
    std::string text = std::string("正在") + step_verb(progress.step);
    // Both counts must be positive. For example, piece 2 with pieces 0 gives only "正在写入…".
    if (progress.piece > 0 && progress.pieces > 0) {
        text += "第 " + std::to_string(progress.piece) + "/" + std::to_string(progress.pieces) +
                " 个文件";
    }
    return text + "…";
}

}  // namespace sundrel
