/*
 * Answers with whatever the public value holds at that moment, so a test can change it between
 * calls.
 */
#pragma once

#include "tl/platform/systemlanguage.h"

namespace tl::platform {

class FakeSystemLanguage final : public ISystemLanguage
{
public:
    explicit FakeSystemLanguage(QString abbreviation = {}) : value(std::move(abbreviation)) { }

    QString abbreviation() const override { return value; }

    QString value;
};

} // namespace tl::platform
