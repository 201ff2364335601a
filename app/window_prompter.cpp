#include "app/window_prompter.h"

#include "app/password_dialog.h"
#include "engine/password/password_unlock.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <utility>

namespace sundrel {

namespace {

QMessageBox::Icon box_icon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::information:
            return QMessageBox::Information;
        case MessageIcon::question:
            return QMessageBox::Question;
        case MessageIcon::warning:
            return QMessageBox::Warning;
        case MessageIcon::error:
            return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// The texts carry CR LF line breaks; the box breaks lines at LF alone.
QString shown(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

QMessageBox::StandardButton run_box(const std::string& text, const std::string& caption,
                                    MessageIcon icon, QMessageBox::StandardButtons buttons,
                                    const std::string& reason = {}) {
    QMessageBox box(box_icon(icon), shown(caption), shown(text), buttons, nullptr);
    box.setTextFormat(Qt::PlainText);
    if (!reason.empty()) {
        box.setInformativeText(QString::fromStdString(reason));
    }
    box.setWindowModality(Qt::ApplicationModal);
    // Without an owner the box would open behind a window that stays on top, and the
    // program would look frozen: it stays on top too then.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            break;
        }
    }
    // The whole interface is Chinese; Qt's own button texts would be English here.
    const std::pair<QMessageBox::StandardButton, const char*> labels[] = {
        {QMessageBox::Ok, "确定"}, {QMessageBox::Yes, "是(&Y)"}, {QMessageBox::No, "否(&N)"}};
    for (const auto& [button, label] : labels) {
        if (QAbstractButton* shown_button = box.button(button)) {
            shown_button->setText(QString::fromUtf8(label));
        }
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void WindowPrompter::inform(const std::string& text, const std::string& caption, MessageIcon icon) {
    run_box(text, caption, icon, QMessageBox::Ok);
}

void WindowPrompter::inform_failure(const std::string& text, const std::string& caption,
                                    MessageIcon icon, const std::string& reason) {
    run_box(text, caption, icon, QMessageBox::Ok, reason);
}

bool WindowPrompter::ask(const std::string& text, const std::string& caption, MessageIcon icon,
                         QuestionId) {
    return run_box(text, caption, icon, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

SecretBytes WindowPrompter::ask_password(PasswordAsk kind) {
    // A wrong password is asked again until the attempts are used up: the text says how
    // many are left, this one included.
    if (kind == PasswordAsk::password) {
        password_asks_ = 1;
    } else if (kind == PasswordAsk::again) {
        ++password_asks_;
        return run_password_dialog(kind, std::max(password_attempts - password_asks_ + 1, 1));
    }
    return run_password_dialog(kind);
}

}  // namespace sundrel
