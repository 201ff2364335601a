#pragma once

// Manifest keys of recovery pieces, in the section of the file's information. Each value
// is stored scrambled like every other value; I runs from 1 to the recovery count.
namespace sundrel::recovery_keys {

inline constexpr const char* count = "恢复文件数";
// Followed by I. The path only when piece paths are written.
inline constexpr const char* path_prefix = "恢复文件路径";
inline constexpr const char* size_prefix = "恢复文件大小";
inline constexpr const char* hash_prefix = "恢复文件校验";

}  // namespace sundrel::recovery_keys
