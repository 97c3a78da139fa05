#pragma once

class QTabWidget;

namespace tl::review {

// Page switching by keyboard anywhere in the tab widget's window, whatever
// control has the focus: Ctrl+Tab and Ctrl+PgDn go to the next shown page,
// Ctrl+Shift+Tab and Ctrl+PgUp to the previous one, round the end. Hidden and
// disabled pages are passed over. A click on the tab bar gives it the focus,
// so Left and Right then go on from there.
void installPageKeys(QTabWidget *pages);

// The page index after `current` in `direction` (+1 or -1) among the shown
// and enabled pages; `current` when there is no other.
int nextShownPage(const QTabWidget *pages, int current, int direction);

} // namespace tl::review
