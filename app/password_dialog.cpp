#include "app/password_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

namespace sundrel {
namespace {

// The new password's text is wrapped at this width; the others stand on one line.
constexpr int wrapped_width = 360;

QString question_of(PasswordAsk kind, int tries_left) {
    switch (kind) {
        case PasswordAsk::new_password:
            return QString::fromUtf8(
                "分割文件将用密码加密。请牢记密码：没有密码，任何人（包括您）都无法合成文件。");
        case PasswordAsk::password:
            return QString::fromUtf8("分割文件已用密码加密，请输入密码：");
        case PasswordAsk::again:
            return tries_left > 0 ? QString::fromUtf8("密码错误，还可以再试 %1 次").arg(tries_left)
                                  : QString::fromUtf8("密码错误，请重新输入密码：");
    }
    return {};
}

QLineEdit* password_box(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(1024);
    return box;
}

// The typed text in guarded memory; the dialog's own copies are emptied.
SecretBytes take_password(QLineEdit& box) {
    QByteArray bytes = box.text().toUtf8();
    SecretBytes password =
        SecretBytes::copy_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())));
    std::fill(bytes.begin(), bytes.end(), '\0');
    box.clear();
    return password;
}

}  // namespace

SecretBytes run_password_dialog(PasswordAsk kind, int tries_left) {
    const bool confirm = kind == PasswordAsk::new_password;
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("密码对话框"));
    dialog.setWindowTitle(QString::fromUtf8("密码："));
    dialog.setWindowModality(Qt::ApplicationModal);
    // As the message boxes: on top when a window is, so it doesn't open behind it.
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            break;
        }
    }

    auto* layout = new QVBoxLayout(&dialog);
    // The dialog takes its whole size before it is shown and keeps it: a wrapped text
    // measured only once shown would leave an unpainted strip, and a message that
    // appears would move the boxes at the first key.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* question = new QLabel(question_of(kind, tries_left), &dialog);
    question->setObjectName(QStringLiteral("密码提示"));
    if (confirm) {
        question->setWordWrap(true);
        question->setFixedWidth(wrapped_width);
        question->setFixedHeight(question->heightForWidth(wrapped_width));
    }
    layout->addWidget(question);
    auto* form = new QFormLayout();
    QLineEdit* first = password_box(&dialog, "密码");
    form->addRow(QString::fromUtf8("密码："), first);
    QLineEdit* second = nullptr;
    if (confirm) {
        second = password_box(&dialog, "再次输入密码");
        form->addRow(QString::fromUtf8("再次输入："), second);
    }
    layout->addLayout(form);
    auto* mismatch = new QLabel(QString::fromUtf8("两次输入的密码不一致。"), &dialog);
    mismatch->setObjectName(QStringLiteral("密码不一致"));
    QSizePolicy kept = mismatch->sizePolicy();
    kept.setRetainSizeWhenHidden(confirm);
    mismatch->setSizePolicy(kept);
    mismatch->setVisible(false);
    layout->addWidget(mismatch);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(QString::fromUtf8("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // An empty password protects nothing; a new one must be typed the same twice.
    const auto check = [first, second, ok, mismatch] {
        const bool differ =
            second != nullptr && !second->text().isEmpty() && second->text() != first->text();
        mismatch->setVisible(differ);
        ok->setEnabled(!first->text().isEmpty() &&
                       (second == nullptr || second->text() == first->text()));
    };
    QObject::connect(first, &QLineEdit::textChanged, &dialog, check);
    if (second != nullptr) {
        QObject::connect(second, &QLineEdit::textChanged, &dialog, check);
    }
    check();
    first->setFocus();
    layout->activate();
    dialog.adjustSize();

    const bool accepted = dialog.exec() == QDialog::Accepted;
    SecretBytes password = accepted ? take_password(*first) : SecretBytes();
    first->clear();
    if (second != nullptr) {
        second->clear();
    }
    return password;
}

}  // namespace sundrel
