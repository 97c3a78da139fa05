// Character-level motion file reader (template body of readMotionFile).
#pragma once

#include <cstdio>
#include <memory>

namespace tl::sleep {

template <typename Sink> int readMotionFile(const char *path, Sink &&sink)
{
    if (!path)
        return -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file)
        return -1;

    // Numbers build up in 16 bits from any character but a separator, so a
    // space, a sign or a third tab becomes a wrong digit, as it always did.
    uint16_t value[3] = {0, 0, 0};
    int field = 0;
    bool comment = false;
    bool pendingCr = false;
    int count = 0;

    auto endLine = [&] {
        if (!comment && field == 2) {
            sink(static_cast<int32_t>(value[0]), static_cast<int32_t>(value[1]), static_cast<int32_t>(value[2]));
            ++count;
        }
        value[0] = value[1] = value[2] = 0;
        field = 0;
        comment = false;
    };
    auto take = [&](char ch) {
        if (comment)
            return;
        if (ch == '#') {
            comment = true;
        } else if (ch == '\t' && field < 2) {
            ++field;
        } else {
            const int digit = static_cast<signed char>(ch) - '0';
            value[field] = static_cast<uint16_t>(value[field] * 10 + digit);
        }
    };

    char buf[1 << 16];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, file.get())) > 0) {
        for (size_t i = 0; i < got; ++i) {
            const char ch = buf[i];
            if (pendingCr) {
                pendingCr = false;
                if (ch != '\n')
                    take('\r');
            }
            if (ch == '\n')
                endLine();
            else if (ch == '\r')
                pendingCr = true;
            else
                take(ch);
        }
    }
    // A last line without a line break is not used.
    return count;
}

} // namespace tl::sleep
