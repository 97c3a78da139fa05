/*
 * Lays a note out into pages and runs a modal preview over them, publishing the window's pointer
 * for as long as the preview is up.
 */
#include "live/noteprint/ui/form_prtnote.h"

#include <memory>

namespace tl::live {

TForm_prtNote::TForm_prtNote(const core::AppGlobals &g, report::PreviewWin::Services services, QObject *parent)
    : QObject(parent), m_g(g), m_services(services)
{
    setObjectName(QStringLiteral("Form_prtNote"));
}

void TForm_prtNote::preview(const NoteContent &note, QWidget *owner)
{
    auto win = std::make_unique<report::PreviewWin>(m_g, notePages(note), m_services, owner);
    win->setFileName(note.title.isEmpty() ? QStringLiteral("Note") : note.title);
    m_preview = win.get();
    // The guard is destroyed before win, so m_preview is null by the time the window is deleted,
    // also when exec() throws.
    struct Clear {
        report::PreviewWin *&slot;
        ~Clear() { slot = nullptr; }
    } clear{m_preview};
    win->setWindowState(win->windowState() | Qt::WindowMaximized);
    win->exec();
}

} // namespace tl::live

#include "moc_form_prtnote.cpp"
