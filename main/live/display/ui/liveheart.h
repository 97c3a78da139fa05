#pragma once

// The heart both live windows show by the pulse: a beat mark swept shows it
// for a third of the beat-to-beat time (BeatIndicator), checked every 50 ms
// from the beat until it goes. The single window shows and hides a picture
// that keeps its place beside the pulse rate; a bed frame paints it on a
// HeartMark, since a widget shown or hidden lays the whole window out
// again, and eight beds beat many times a second (Options).

#include "live/display/beatindicator.h"

#include <tl/platform/scheduler.h>

#include <memory>

class QWidget;

namespace tl::live {

class HeartMark;

class LiveHeart
{
public:
    struct Options {
        int size = 20;
        // Painted on a HeartMark; otherwise a picture shown and hidden.
        bool painted = true;
    };

    // The heart (Image2) as a child of `parent`, hidden; the window places
    // it.
    LiveHeart(platform::IScheduler &scheduler, QWidget *parent, const Options &options);
    ~LiveHeart();

    QWidget *widget() const { return m_widget; }
    // 0: no pulse rate, a beat shows nothing.
    void setPulseRate(int pulseRate) { m_beats.setPulseRate(pulseRate); }
    // A beat mark swept onto the chart.
    void beat();
    // Gone at once, until the next beat.
    void hide();
    // A new stream: gone, and no beat or pulse rate of the last one.
    void restart();
    bool shown() const { return m_shown; }
    bool ticking() const;

private:
    void show(bool shown);

    QWidget *m_widget = nullptr;
    HeartMark *m_mark = nullptr; // when painted
    BeatIndicator m_beats;
    bool m_shown = false;
    std::unique_ptr<platform::ITimer> m_timer; // Timer3
};

} // namespace tl::live
