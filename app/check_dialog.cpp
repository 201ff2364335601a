/*
 * Turns a set check's report into words and a dialog. piece_state_text and check_summary_text map
 * the report's states and counts to Chinese texts. The constructor fills a two-column table with
 * the check files, pieces, recovery pieces and the whole file, in that order, and puts the summary
 * under it. It adds a repair button only when the report ends as repairable; pressing it closes
 * the dialog as accepted and then emits repair_requested.
 */
#include "app/check_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace sundrel {

std::string piece_state_text(PieceState state, bool of_this_set) {
    // A file that does not belong to the set shows only that, whatever its state.
    if (!of_this_set) {
        return "不属于本组";
    }
    switch (state) {
        case PieceState::intact:
            return "完好";
        case PieceState::unchecked:
            return "存在（无校验数据）";
        case PieceState::missing:
            return "丢失";
        case PieceState::wrong_size:
            return "大小不符";
        case PieceState::damaged:
            return "已损坏";
        // Both an unreadable file and a failed sink show the same words to the user.
        case PieceState::unreadable:
        case PieceState::sink_failed:
            return "无法读取";
        case PieceState::cancelled:
            return "已取消";
    }
    // Reached only when state matches none of the cases above.
    return "?";
}

std::string check_summary_text(const SetReport& report) {
    std::string text;
    // The branches are tried in order and the first that holds gives the sentence. For example, 2
    // foreign files give "2 个文件不属于本组。" even when every piece is intact.
    if (report.foreign > 0) {
        text = std::to_string(report.foreign) + " 个文件不属于本组。";
    } else if (report.whole_intact && !*report.whole_intact) {
        text = report.from_manifest ? "分割文件完好，但合并后不是原来的文件。"
                                    : "分割文件合并后与校验数据不符。";
    } else if (report.ending == SetReport::Ending::intact) {
        text = "全部 " + std::to_string(report.pieces.size()) + " 个分割文件";
        if (report.has_recovery) {
            text += "和 " + std::to_string(report.recovery.size()) + " 个恢复文件";
        }
        text += "完好。";
    } else if (report.ending == SetReport::Ending::repairable) {
        text = std::to_string(report.bad_pieces) + " 个分割文件和 " +
               std::to_string(report.bad_recovery) + " 个恢复文件丢失或损坏，可以修复。";
    } else if (report.has_recovery) {
        text = std::to_string(report.bad_pieces) + " 个分割文件和 " +
               std::to_string(report.bad_recovery) + " 个恢复文件丢失或损坏，无法修复。";
    } else {
        text = std::to_string(report.bad_pieces) + " 个分割文件丢失或损坏。";
    }
    // These notes are appended on new lines to whichever sentence was chosen above.
    if (!report.has_check_data) {
        text += report.from_manifest ? "\n配置文件没有校验数据：只检查了分割文件是否存在。"
                                     : "\n没有校验数据提到这些分割文件：只检查了它们是否存在。";
    }
    if (report.whole_needs_password) {
        text += "\n没有密码，未检查完整文件。";
    }
    return text;
}

CheckDialog::CheckDialog(const SetReport& report, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("检查结果"));
    setWindowTitle(QString::fromUtf8("检查"));
    auto* layout = new QVBoxLayout(this);

    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("检查_列表"));
    table_->setColumnCount(2);
    table_->setHorizontalHeaderLabels({QString::fromUtf8("文件"), QString::fromUtf8("状态")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Each call appends one row at the end of the table, which takes ownership of the two items.
    const auto add_row = [this](const std::string& path, const std::string& state) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        table_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(path)));
        table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(state)));
    };
    // A set without a manifest: the check files beside it first, as the command line
    // names them.
    for (const std::string& path : report.check_files) {
        add_row(path, "校验数据");
    }
    for (const std::string& path : report.ignored_check_files) {
        add_row(path, "格式错误，已忽略");
    }
    for (const SetReport::Piece& piece : report.pieces) {
        // The system's reason beside the state, as a failed command's box gives it.
        add_row(piece.path, piece_state_text(piece.state, piece.of_this_set) +
                                (piece.reason.empty() ? "" : " (" + piece.reason + ")"));
    }
    for (const SetReport::RecoveryPiece& piece : report.recovery) {
        add_row(piece.path, piece_state_text(piece.state, piece.of_this_set));
    }
    // This last row appears only when the whole file was checked, and says whether it matched.
    if (report.whole_intact) {
        add_row(report.target, *report.whole_intact ? "完整文件一致" : "完整文件不一致");
    }
    layout->addWidget(table_);

    summary_ = new QLabel(QString::fromStdString(check_summary_text(report)), this);
    summary_->setObjectName(QStringLiteral("检查_摘要"));
    summary_->setWordWrap(true);
    layout->addWidget(summary_);

    auto* buttons = new QDialogButtonBox(this);
    // Only a repairable report gets the button, so repair_ stays null otherwise.
    if (report.ending == SetReport::Ending::repairable) {
        repair_ = buttons->addButton(QString::fromUtf8("修复"), QDialogButtonBox::ActionRole);
        repair_->setObjectName(QStringLiteral("按钮_修复"));
        connect(repair_, &QPushButton::clicked, this, [this] {
            // accept runs before the signal, so the dialog is already hidden with an accepted
            // result when listeners react.
            accept();
            emit repair_requested();
        });
    }
    QPushButton* close =
        buttons->addButton(QString::fromUtf8("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("按钮_关闭"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 320);
}

}  // namespace sundrel
