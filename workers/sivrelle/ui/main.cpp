// Sivrelle: the multi-device Bluetooth worker. The connection window runs
// it as Sivrelle_tmp in the program folder; everything it exchanges with the
// main program lies in that folder. A close request ends it (it reads no
// quit file). Beside the per-device server in the same folder only one of
// the two runs.
#include "frmbt_n.h"
#include "runworker.h"

#include "tl/workers/multiworkercore.h"
#include "tl/workers/workerlinks.h"
#include "tl/workers/workerprobe.h"

using namespace tl;
using namespace tl::workers;

namespace {

class SivrelleRun final : public WorkerRun
{
public:
    SivrelleRun(WorkerContext &context, const SivrelleTexts &texts)
        : m_core(context.folder,
                 MultiWorkerEnvironment{context.scheduler, context.bluetooth,
                                        [&links = context.links](int com) { return testOpenPort(links.pathOf(com)); }},
                 texts),
          m_window(m_core, texts, context.title)
    { }
    QWidget &window() override { return m_window; }
    void start() override { m_core.start(); }
    void exit() override { m_core.exit(); }

private:
    MultiWorkerCore m_core;
    TfrmBT_n m_window;
};

} // namespace

int main(int argc, char **argv)
{
    SivrelleTexts texts;
    WorkerProgram program;
    program.readTexts = [&texts](const QString &languageFile) {
        texts = loadSivrelleTexts(languageFile);
        return texts.mutexError;
    };
    // The shared port list lives in <program folder>/temp.
    program.makeTempFolder = true;
    program.build = [&texts](WorkerContext &context) { return std::make_unique<SivrelleRun>(context, texts); };
    return runWorker(argc, argv, program);
}
