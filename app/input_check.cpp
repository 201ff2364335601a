#include "app/input_check.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/info_panel.h"
#include "app/main_window.h"
#include "engine/commands/foreign_join.h"
#include "engine/manifest/naming.h"
#include "engine/manifest/piece_manifest.h"
#include "foundation/date_text.h"
#include "foundation/file_query.h"
#include "foundation/number_text.h"
#include "foundation/path_parts.h"
#include "foundation/text_ops.h"

namespace sundrel {

namespace {

constexpr int normal_points = 10;
constexpr int manifest_points = 20;

}  // namespace

std::string file_info_text(const std::string& path) {
    const double kilobytes = static_cast<double>(file_size(path)) / 1024.0;
    return "文件名称： " + file_name_of(path) + "\r\n\r\n文件格式： " + extension_of(path) +
           "\r\n\r\n文件大小： " + real_text(round_to_places(kilobytes, 3)) +
           " KB\r\n\r\n文件路径： " + directory_of(path) + "\r\n\r\n文件创建时间： " +
           date_text(file_creation_time(path));
}

namespace {

// The panel and the status text; says which commands the boxes are ready for.
void check_boxes(MainWindow& window, bool& may_split, bool& may_merge) {
    const WindowControls& c = window.controls();
    const std::string path = window.file_path_text();
    if (path.empty()) {
        c.file_info->set_text("未打开文件！");
        return;
    }
    // A folder is no file to split or merge.
    if (!file_exists(path) || is_directory(path)) {
        c.file_info->set_text("文件不存在！");
        window.set_status_text("文件不存在，请重新选择！");
        return;
    }
    if (ascii_lower(extension_of(path)) == manifest_extension) {
        c.file_info->set_point_size(manifest_points);
        c.file_info->set_text_colour(QColor(0, 0, 255));
        c.file_info->set_text("\r\n  配置文件  \r\n");
        may_merge = true;
    } else {
        c.file_info->set_text(file_info_text(path));
        // A piece of a set without a manifest merges as well.
        may_merge = is_foreign_piece(window.files(), path);
    }

    const std::string save = window.save_path_text();
    if (save.empty()) {
        return;
    }
    if (!is_directory(save)) {
        window.set_status_text("目录不存在，请重新选择！");
        return;
    }
    const int mode = c.split_mode->currentIndex();
    if (mode == 0 && c.split_count->text().isEmpty()) {
        window.set_status_text("请选择分割份数！");
        return;
    }
    if (mode == 1 && c.split_size->text().isEmpty()) {
        window.set_status_text("请选择分割文件大小！");
        return;
    }
    if (mode == 2 && window.keyword_text().empty()) {
        window.set_status_text("请选择分割的关键词！");
        return;
    }
    window.set_status_text("文件正确，路径正确，输入信息正确。");
    may_split = true;
}

}  // namespace

void input_check(MainWindow& window) {
    const WindowControls& c = window.controls();
    window.settings().keep_private();
    c.file_info->set_point_size(normal_points);
    c.file_info->set_text_colour(Qt::black);
    bool may_split = false;
    bool may_merge = false;
    check_boxes(window, may_split, may_merge);
    // While a command runs its button is its cancel and the window sets both buttons.
    // Each button is set once: a focused button that were disabled for a moment would
    // hand the focus on to the next box.
    if (!window.busy()) {
        c.split_button->setEnabled(may_split);
        c.merge_button->setEnabled(may_merge);
        // What merges can be checked: a manifest's set, or one found by a piece's name.
        c.check_button->setEnabled(may_merge);
        c.check->setEnabled(may_merge);
    }
}

}  // namespace sundrel
