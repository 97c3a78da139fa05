/*
 * Shows the heart on a beat and lets a repeating timer ask the beat indicator when to hide it. The
 * timer runs only from a beat until the heart goes, so an idle heart costs no ticks.
 */
#include "live/display/ui/liveheart.h"

#include "live/display/ui/livepictures.h"

#include <QLabel>

namespace tl::live {

LiveHeart::LiveHeart(platform::IScheduler &scheduler, QWidget *parent, const Options &options)
{
    if (options.painted) {
        m_mark = new HeartMark(parent, "Image2", options.size);
        m_widget = m_mark;
    } else {
        auto *picture = new QLabel(parent);
        picture->setObjectName(QStringLiteral("Image2"));
        picture->setPixmap(heartPixmap(options.size));
        picture->setFixedSize(options.size, options.size);
        QSizePolicy policy = picture->sizePolicy();
        // Keeps the hidden picture's space, so neighbours don't shift with each beat.
        policy.setRetainSizeWhenHidden(true);
        picture->setSizePolicy(policy);
        picture->hide();
        m_widget = picture;
    }
    m_timer = platform::repeatingTimer(scheduler, BeatIndicator::kTickMs, [this] {
        const bool shown = m_beats.tick();
        show(shown);
        // At a pulse rate of 60 the period is 333 ms: seven ticks keep the heart and the eighth
        // hides it and ends the ticking.
        if (!shown)
            m_timer->stop();
    });
}

LiveHeart::~LiveHeart() = default;

void LiveHeart::beat()
{
    m_beats.beat();
    show(true);
    m_timer->start();
}

void LiveHeart::hide()
{
    m_timer->stop();
    show(false);
}

void LiveHeart::restart()
{
    hide();
    // Drops the pulse rate too, so it must be set again, whereas hide() keeps it.
    m_beats = BeatIndicator();
}

bool LiveHeart::ticking() const { return m_timer->isActive(); }

void LiveHeart::show(bool shown)
{
    m_shown = shown;
    if (m_mark)
        m_mark->setShown(shown);
    else
        m_widget->setVisible(shown);
}

} // namespace tl::live
