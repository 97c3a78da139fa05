/*
 * Fills a fresh DownloadTexts from the loaded language's texts and the date format in the
 * settings.
 */
#include "device/download/downloadtexts.h"

#include "core/settings/globals.h"

namespace tl::download {

DownloadTexts downloadTexts(const core::AppGlobals &g)
{
    DownloadTexts t;
    t.sysInfo = g.texts.sysInfo;
    t.comErr = g.texts.comErr;
    t.noData = g.texts.noData;
    t.failConn = g.texts.failConn;
    t.strSec = g.texts.str_sec;
    t.lblDelOk = g.texts.lblDelOk;
    // An empty recordLimit is not copied, so the text DownloadTexts starts with stays.
    if (!g.texts.recordLimit.isEmpty())
        t.recordLimit = g.texts.recordLimit;
    for (int i = 0; i < 3; ++i)
        t.ModeNames[i] = g.texts.ModeNames[size_t(i)];
    t.FormatDate = g.para.FormatDate;
    return t;
}

} // namespace tl::download
