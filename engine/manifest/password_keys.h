#pragma once

#include <string_view>

namespace sundrel {

// Keys of a password split's manifest, beside "是否加密" = 真 (which makes a program that
// knows only the compatible cipher refuse the pieces rather than write them out).
inline constexpr std::string_view cipher_method_key = "加密方式";
inline constexpr std::string_view key_parameters_key = "密钥参数";
inline constexpr std::string_view password_check_key = "密码校验";
// How "完整文件校验" is keyed; absent in sets written before it could be chosen.
inline constexpr std::string_view file_check_method_key = "完整文件校验方式";
// The random bytes of a set of the sealed-chunks form, from which its chunks' key and
// nonces are made; absent in sets of the chained stream.
inline constexpr std::string_view chunk_nonce_key = "分块随机数";

}  // namespace sundrel
