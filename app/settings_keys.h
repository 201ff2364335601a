#pragma once

namespace sundrel::settings_keys {

// Sections and keys of the settings file, as UTF-8.
inline constexpr const char* window_section = "窗口";
inline constexpr const char* left = "左边";
inline constexpr const char* top = "顶边";
inline constexpr const char* options_section = "设置";
inline constexpr const char* after_task = "任务选中";
inline constexpr const char* filter_index = "过滤器";
inline constexpr const char* recovery_pieces = "恢复文件";
// 0 for 名称_1.扩展名, 1 for 名称.扩展名.001.
inline constexpr const char* piece_format = "分割文件格式";
inline constexpr const char* split_section = "分割";
inline constexpr const char* split_mode = "类型";
inline constexpr const char* size_unit = "大小";

}  // namespace sundrel::settings_keys
