#pragma once

#include "live/noteprint/noteprint.h"
#include "review/report/ui/previewwin.h"

#include <QObject>

namespace tl::core {
struct AppGlobals;
}

namespace tl::live {

// The report form of the multi-bed monitor's note: it lays the note out and
// shows it in a preview window of its own, from which it is printed or
// saved as PDF.
class TForm_prtNote : public QObject
{
    Q_OBJECT

public:
    TForm_prtNote(const core::AppGlobals &g, report::PreviewWin::Services services, QObject *parent = nullptr);

    // SBtn_PrtNoteClick's print: a new preview window owned by `owner`,
    // maximised, shows the note's pages; the call returns when it closes,
    // and the window is gone then (also when showing it failed).
    void preview(const NoteContent &note, QWidget *owner);

    // The preview window while it shows, else none.
    report::PreviewWin *previewWin() const { return m_preview; }

private:
    const core::AppGlobals &m_g;
    report::PreviewWin::Services m_services;
    report::PreviewWin *m_preview = nullptr;
};

} // namespace tl::live
