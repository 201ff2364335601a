#pragma once

#include <string>

namespace sundrel {

class Prompter;

// The three boxes of the menu "关于".
void show_about_author(Prompter& prompter, const std::string& window_caption);
void show_contact(Prompter& prompter);
void show_introduction(Prompter& prompter);

}  // namespace sundrel
