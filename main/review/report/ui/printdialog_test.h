#pragma once

// The print dialog of tests that print nothing: every question is cancelled.

#include "review/report/ui/previewwin.h"

namespace tl::report::testing {

class NoPrintDialog final : public IPrintDialog
{
public:
    bool ask(QPrinter &, int, PrintChoice &) override { return false; }
};

} // namespace tl::report::testing
