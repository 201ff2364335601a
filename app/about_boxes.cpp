/*
 * Shows the three boxes of the about menu. Each is a single inform call on the given prompter,
 * with a fixed text, a caption and the information icon; no state is kept.
 */
#include "app/about_boxes.h"

#include "engine/base/prompter.h"

namespace sundrel {

// The caller's window caption opens the text, followed by a CR LF break, so the box names the
// program as its title bar does.
void show_about_author(Prompter& prompter, const std::string& window_caption) {
    prompter.inform(window_caption + "\r\n由 Zembrak提供！", "关于程序作者！",
                    MessageIcon::information);
}

void show_contact(Prompter& prompter) {
    prompter.inform(
        "即时通讯号：360185274。\r\n"
        "电子邮箱：zembrak@example.com\r\n"
        "\r\n"
        "如果你有什么比较好的建议欢迎反馈。谢谢大家的支持！",
        "联系方式！", MessageIcon::information);
}

void show_introduction(Prompter& prompter) {
    prompter.inform(
        "这个程序是我为了方便文件分割而设计的，其性能肯定不能跟专业性的软件比，"
        "如果文件过大分割的时间可能较长，希望这点大家理解！\r\n"
        "关于程序批量分割之类的本来我是想但是一想到还是算了吧，毕竟用批量的还是太少了，"
        "而且我比较懒，关于分割后文件不能显示，刷新文件夹就可以看到了，"
        "还有分割生成的文件请忽更改，如果造成失败，本人不负任何责任！",
        "程序简介：", MessageIcon::information);
}

}  // namespace sundrel
