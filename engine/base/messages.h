#pragma once

namespace sundrel::messages {

// Split.
inline constexpr const char* read_failed = "文件读入错误，本次操作取消！";
inline constexpr const char* size_wrong = "文件大小错误，请重新设置！";
inline constexpr const char* keyword_head = "关键词：\r\n\"";
inline constexpr const char* keyword_tail = "\"不存在！";
inline constexpr const char* count_wrong = "分割份数错误！";
// The reason told beside count_wrong when a merge would hold too much of the manifest.
inline constexpr const char* manifest_outgrown_head = "合并时配置文件所需内存不能超过 ";
inline constexpr const char* manifest_outgrown_middle = " MiB：本次分割最多 ";
inline constexpr const char* manifest_outgrown_tail = " 份";
inline constexpr const char* single_piece = "分割份数为1，本次分割取消！";
inline constexpr const char* small_pieces = "分割大小小于 1KB 是否继续！";
inline constexpr const char* split_done = "分割结束，是否打开文件夹，如果未看到文件请刷新文件夹。";
// Split: refusals and failures the window program never reported.
inline constexpr const char* piece_write_head = "文件：\"";
inline constexpr const char* piece_write_tail = "\"写入失败，本次操作取消！";
inline constexpr const char* manifest_write_failed = "配置文件写入失败，本次操作取消！";
inline constexpr const char* manifest_is_source = "配置文件与源文件相同，本次操作取消！";
inline constexpr const char* piece_is_source_head = "文件：\"";
inline constexpr const char* piece_is_source_tail = "\"与源文件或配置文件相同，本次操作取消！";

// Merge.
inline constexpr const char* manifest_wrong = "配置文件信息错误！";
inline constexpr const char* piece_missing_head = "文件：\"";
inline constexpr const char* piece_missing_tail = "\"缺失，是否继续下去！";
inline constexpr const char* piece_read_failed = "读入文件数据失败，本次操作取消！";
inline constexpr const char* target_busy = "文件被占用，请关闭占用文件的软件，之后重试！";
inline constexpr const char* target_write_failed = "合成文件失败！";
inline constexpr const char* merge_done = "合成文件成功！如果为看到文件请刷新文件夹,之后即可！";
// Merge: the joined pieces don't decipher; nothing has been changed.
inline constexpr const char* decipher_failed =
    "文件解密失败，请检查分割文件是否完整，本次操作取消！";

// Merge: check data and manifests from elsewhere. The head, the full path, the tail.
inline constexpr const char* piece_damaged_head = "文件：\"";
inline constexpr const char* piece_damaged_tail = "\"已损坏，与分割时不符，本次操作取消！";
inline constexpr const char* whole_mismatch = "合成的文件与分割前的文件不符，本次操作取消！";
inline constexpr const char* outside_folder_head = "文件将合成到配置文件所在文件夹之外：\"";
inline constexpr const char* outside_folder_tail = "\"，是否继续！";
inline constexpr const char* target_named_head = "文件：\"";
inline constexpr const char* target_named_tail = "\"已存在，是否覆盖文件！";

// Split of a large file with the compatible cipher: its length field is 32-bit.
inline constexpr const char* cipher_too_large = "文件大于 2GB，不能加密分割，本次操作取消！";

// A command stopped by the user, and closing the window while one runs.
inline constexpr const char* cancelled = "操作已取消";
inline constexpr const char* cancel_before_exit = "操作尚未完成，是否取消操作？";

// Any command that writes: its files would not fit. Head, folder, needs, MB, has, MB, tail.
inline constexpr const char* no_room_head = "磁盘空间不足：\"";
inline constexpr const char* no_room_needs = "\"需要 ";
inline constexpr const char* no_room_has = " MB，只有 ";
inline constexpr const char* no_room_tail = " MB 可用，本次操作取消！";

// Backup.
inline constexpr const char* backup_missing_tail = "\"不存在！";

// Recovery pieces.
inline constexpr const char* too_many_fragments =
    "分割份数与恢复文件数之和不能超过 255，本次操作取消！";
inline constexpr const char* unrepairable_head = "文件：\"";
inline constexpr const char* unrepairable_tail =
    "\"缺失或已损坏，恢复文件不足以修复，本次操作取消！";
// After a merge that rebuilt pieces: which, and what the recovery pieces still cover.
inline constexpr const char* repaired_head = "已用恢复文件修复：";
inline constexpr const char* repaired_none = "（无，只有恢复文件缺失或损坏）";
inline constexpr const char* spare_losses_head = "还可修复的丢失或损坏文件数：";
// The recovery menu's numbers.
inline constexpr const char* recovery_count_tip = "可修复的丢失或损坏文件数";

// Password encryption.
inline constexpr const char* keyword_with_password = "关键词分割不能使用密码加密，本次操作取消！";
inline constexpr const char* password_needed = "需要密码，本次操作取消！";
inline constexpr const char* password_wrong = "密码错误，本次操作取消！";
// Argon2id found no memory for the key.
inline constexpr const char* password_key_failed = "内存不足，无法由密码生成密钥，本次操作取消！";

// Join scripts join plain pieces; they can't decipher.
inline constexpr const char* join_script_enciphered =
    "合并脚本无法解密，加密的分割文件不能附带合并脚本，本次操作取消！";

// A stream's numbered names keep the width of its first: it stops before one more.
// The head, the most pieces, the tail.
inline constexpr const char* stream_names_outgrown_head = "按编号命名的流最多分割为 ";
inline constexpr const char* stream_names_outgrown_tail =
    " 个文件，请加大分割大小或改用 _1 命名，本次分割取消！";

// Desktop services that failed after a split had done its work.
inline constexpr const char* trash_failed_head = "文件：\"";
inline constexpr const char* trash_failed_tail = "\"无法移到回收站，文件仍在原处！";
inline constexpr const char* folder_open_failed_head = "文件夹：\"";
inline constexpr const char* folder_open_failed_tail = "\"无法打开，没有能打开它的文件管理器！";
inline constexpr const char* power_off_failed = "关机失败，系统没有接受关机请求！";

// A file a manifest lists that a merge leaves where it is.
inline constexpr const char* not_of_set_head = "未删除：\"";
inline constexpr const char* not_of_set_tail = "\"，不是这组分割文件";

}  // namespace sundrel::messages

namespace sundrel {

// Caption of nearly every message box.
inline constexpr const char* caption_notice = "提示：";

}  // namespace sundrel
