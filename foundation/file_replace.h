#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sundrel {

// The process's file mode creation mask, read without changing it where possible.
unsigned file_creation_mask();

// Writes every byte, retrying interruptions and partial writes, or reports failure.
bool write_all(int fd, const void* data, std::size_t size);
// The same at `offset`, leaving the file position alone.
bool write_all_at(int fd, std::int64_t offset, const void* data, std::size_t size);

// Writes `content` to a new file beside `path` with the permission bits `mode` and
// renames it over `path`, so readers see the old file or the new one, never a part,
// and a failure leaves the old file as it was. No sync: the callers rewrite these
// small files often or at every start.
bool replace_file_contents(const std::string& path, std::string_view content, unsigned mode);

}  // namespace sundrel
