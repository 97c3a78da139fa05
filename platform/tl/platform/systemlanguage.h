#pragma once

#include <QString>

namespace tl::platform {

// The system's language as the classic three-letter abbreviation ("CHS",
// "CHT", "ENU", "DEU", "FRA", "ITA", "PTG", ...); empty when unknown.
class ISystemLanguage
{
public:
    virtual ~ISystemLanguage() = default;
    virtual QString abbreviation() const = 0;
};

} // namespace tl::platform
