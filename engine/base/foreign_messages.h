#pragma once

namespace sundrel::messages {

// Joining a set found without a manifest. The head, the full path, the tail.
inline constexpr const char* set_gap_head = "文件：\"";
inline constexpr const char* set_gap_tail = "\"缺失";
// The target named is one of the set's own files.
inline constexpr const char* target_is_piece_head = "文件：\"";
inline constexpr const char* target_is_piece_tail = "\"是分割文件之一，本次操作取消！";
// A file named like check data that isn't: told, then left out.
inline constexpr const char* check_file_malformed_head = "校验文件：\"";
inline constexpr const char* check_file_malformed_tail = "\"格式错误，已忽略。";
// Asked in the window after a set was joined.
inline constexpr const char* remove_set_pieces = "合成文件成功！是否删除分割文件？";

}  // namespace sundrel::messages
