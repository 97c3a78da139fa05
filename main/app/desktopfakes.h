#pragma once
// The desktop the program's windows run on in tests: every service of the
// platform they need, as its fake.

#include "programwindows.h"

#include "tl/platform/fakedesktop.h"
#include "tl/platform/fakemessages.h"
#include "tl/platform/fakepeers.h"
#include "tl/platform/fakeprocesses.h"
#include "tl/platform/fakesystemlanguage.h"
#include "tl/platform/fakevolumes.h"

namespace tl::app::testing {

struct DesktopFakes {
    // The services for ProgramWindows; the removable volumes are given
    // with useRemovableVolumes().
    ProgramServices services(core::AppGlobals &g)
    {
        return {g, peers, messages, screen, system, documents, processes, volumes, files};
    }

    platform::FakeSystemLanguage system;
    platform::FakePeers peers;
    platform::FakeMessages messages;
    platform::FakeScreen screen;
    platform::FakeDocumentOpener documents;
    platform::FakeProcesses processes;
    platform::FakeVolumes volumes;
    platform::FakeFileDialogs files;
    platform::FakeRemovableVolumes removable;
};

} // namespace tl::app::testing
