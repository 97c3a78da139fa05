#pragma once

#include <QString>

namespace tl::report {

// The preview window's zoom and page rules, apart from its widgets.
class PreviewState
{
public:
    static constexpr int kMinZoom = 10;
    static constexpr int kMaxZoom = 500;

    int zoom() const { return m_zoom; }
    // Width and fit come from the page view; 1:1 sets 100.
    void setZoom(int percent) { m_zoom = percent; }
    // Times 1.2 (at most 500 %) and times 0.8 (at least 10 %), to the nearest
    // integer with halves to even.
    void zoomIn();
    void zoomOut();
    QString zoomLabel() const; // "120%"

    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    // A page was generated; the count grows as pages come in.
    void pageAvailable(int count);
    // Paging wraps: back from the first page to the last, on from the last to
    // the first. A page number outside the generated pages is ignored.
    void previousPage();
    void nextPage();
    void showPage(int page);
    // Paging buttons and the page label only with more than one page.
    bool pagingEnabled() const { return m_pageCount > 1; }
    QString pagesLabel() const; // "2/3"

private:
    int m_zoom = 100;
    int m_page = 1;
    int m_pageCount = 0;
};

} // namespace tl::report
