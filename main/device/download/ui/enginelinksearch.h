#pragma once

// The serial and HID search of the device-selection window over the
// download engine: it starts and stops the engine's search and passes every
// engine event on to the download window, noting when a device answered.

#include "device/download/downloadobserver.h"
#include "device/select/linksearch.h"

namespace tl::download {
class DownloadEngine;
}

namespace tl::downloadui {

class EngineLinkSearch final : public select::ILinkSearch, public download::DownloadObserver
{
public:
    // `next` receives every event (the download window); the engine is set
    // once it exists, as it is built with this object as its observer.
    explicit EngineLinkSearch(download::DownloadObserver *next = nullptr) : m_next(next) { }
    void setEngine(download::DownloadEngine *engine) { m_engine = engine; }
    void setNext(download::DownloadObserver *next) { m_next = next; }

    // ILinkSearch.
    void start() override;
    void stop() override;
    bool answered() const override { return m_answered; }
    int searchRounds() const override;

    // DownloadObserver: noted, then passed on.
    void deviceAnswered() override;
    void linkStateChanged(download::LinkState state) override;
    void searchPortSelected(int index) override;
    void portAnswered(int port, qint32 baud, TDateTime at) override;
    void portCounted(int port, int count, TDateTime at) override;
    void featureProbed(download::DeviceFeature feature, bool offered) override;
    void headerProgress(int position, int maximum) override;
    void recordListed(const download::RecordListRow &row) override;
    void listingFinished() override;
    void noRecords() override;
    void noDataPanelDue() override;
    void clockAnswered(const download::ClockEvent &answer) override;
    void deviceErased() override;
    void recordRead(int recordNo, int position, int maximum) override;
    void readFinished(bool ok) override;
    void closeRequested() override;
    void message(const QString &text, const QString &caption) override;

private:
    download::DownloadEngine *m_engine = nullptr;
    download::DownloadObserver *m_next = nullptr;
    bool m_answered = false;
};

} // namespace tl::downloadui
