/*
 * Keeps zoom and page as plain integers: zoom steps multiply by 6/5 or 4/5 and are then limited,
 * and paging goes through showPage, which ignores numbers outside the page count.
 */
#include "review/report/previewstate.h"

#include <algorithm>

namespace tl::report {

namespace {

// numerator / denominator to the nearest integer, halves to even (both > 0).
int roundHalfEven(long long numerator, long long denominator)
{
    // q is rounded down first, then twice the remainder is compared with the denominator: 48 / 5
    // gives 9 with remainder 3, and 6 > 5 makes it 10.
    long long q = numerator / denominator;
    const long long twiceRest = 2 * (numerator % denominator);
    if (twiceRest > denominator || (twiceRest == denominator && q % 2 != 0))
        ++q;
    return int(q);
}

} // namespace

void PreviewState::zoomIn() { m_zoom = std::min(kMaxZoom, roundHalfEven(m_zoom * 6LL, 5)); }

void PreviewState::zoomOut() { m_zoom = std::max(kMinZoom, roundHalfEven(m_zoom * 4LL, 5)); }

QString PreviewState::zoomLabel() const { return QString::number(m_zoom) + QLatin1Char('%'); }

void PreviewState::pageAvailable(int count) { m_pageCount = count; }

void PreviewState::previousPage()
{
    if (m_page == 1) {
        if (m_pageCount > 1)
            showPage(m_pageCount);
    } else {
        showPage(m_page - 1);
    }
}

// Before any page exists showPage refuses the 1 as well, so m_page stays at its initial 1.
void PreviewState::nextPage() { showPage(m_page < m_pageCount ? m_page + 1 : 1); }

void PreviewState::showPage(int page)
{
    if (page >= 1 && page <= m_pageCount)
        m_page = page;
}

QString PreviewState::pagesLabel() const
{
    return QString::number(m_page) + QLatin1Char('/') + QString::number(m_pageCount);
}

} // namespace tl::report
