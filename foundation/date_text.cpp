#include "foundation/date_text.h"

namespace sundrel {

std::string date_text(const DateTime& value) {
    using std::to_string;
    std::string text =
        to_string(value.year) + "年" + to_string(value.month) + "月" + to_string(value.day) + "日";
    // The time is shown down to its last part that isn't zero.
    if (value.second != 0) {
        text += to_string(value.hour) + "时" + to_string(value.minute) + "分" +
                to_string(value.second) + "秒";
    } else if (value.minute != 0) {
        text += to_string(value.hour) + "时" + to_string(value.minute) + "分";
    } else if (value.hour != 0) {
        text += to_string(value.hour) + "时";
    }
    return text;
}

}  // namespace sundrel
