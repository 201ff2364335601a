/*
 * Groups planned writes by the device id that folder_space reports for their folder, keeps the
 * free bytes seen at the first write to each device, adds up the bytes per device, and turns the
 * first device whose sum exceeds its free bytes into a refusal text in whole megabytes.
 */
#include "engine/base/room_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/base/messages.h"
#include "foundation/number_text.h"
#include "foundation/size_sum.h"

namespace sundrel {

namespace {

// One mebibyte, 1 << 20 = 1,048,576 bytes; both figures in the refusal are in these units.
constexpr std::int64_t megabyte = std::int64_t{1} << 20;

struct DeviceNeed {
    std::uint64_t device = 0;
    std::string folder;  // the first folder written on it
    std::int64_t bytes = 0;
    std::int64_t free = 0;
};

}  // namespace

std::string room_shortage(FileSystem& files, std::span<const PlannedWrite> writes) {
    std::vector<DeviceNeed> needs;
    for (const PlannedWrite& write : writes) {
        // Writes of zero or negative bytes and writes with no folder never count toward any
        // device.
        if (write.bytes <= 0 || write.folder.empty()) {
            continue;
        }
        const std::optional<FolderSpace> space = files.folder_space(write.folder);
        if (!space) {
            continue;
        }
        DeviceNeed* need = nullptr;
        for (DeviceNeed& known : needs) {
            if (known.device == space->device) {
                need = &known;
            }
        }
        if (need == nullptr) {
            // Free space is taken when a device is first met; later folders on the same device
            // only add bytes to its sum.
            needs.push_back({space->device, write.folder, 0, space->free_bytes});
            need = &needs.back();
        }
        need->bytes = add_size(need->bytes, write.bytes);
    }
    for (const DeviceNeed& need : needs) {
        if (need.bytes > need.free) {
            // Rounded so that the need never reads as less than what is there.
            const std::int64_t needed =
                need.bytes / megabyte + (need.bytes % megabyte != 0 ? 1 : 0);
            // The free figure is rounded down and floored at 0 while the need is rounded up: 1.5
            // MiB needed against 1.2 MiB free reads as needs 2, has 1.
            return messages::no_room_head + need.folder + messages::no_room_needs +
                   number_text(needed) + messages::no_room_has +
                   number_text(std::max<std::int64_t>(need.free, 0) / megabyte) +
                   messages::no_room_tail;
        }
    }
    // Empty text means every device whose space could be looked up has room for its sum.
    return {};
}

}  // namespace sundrel
