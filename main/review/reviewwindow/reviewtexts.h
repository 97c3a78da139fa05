#pragma once

#include "core/texts/textengine.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <vector>

namespace tl::core {
struct AppGlobals;
}

namespace tl::review {

// What LoadReviewTexts gives the review window: captions and hints by the
// design's object names (objects the window does not have are skipped), the
// grid titles, and the recount question.
struct ReviewTextSink : core::ITextSink {
    QList<QPair<QString, QString>> captions;
    QList<QPair<QString, QString>> hints;
    QStringList patientTitles; // DBGrid1 columns 0..9
    QStringList recordTitles;  // DBGrid2 columns 0..4 (0 is the hidden IndexNo)
    QStringList spotTitles;    // DBGrid_Spo2Dot columns 0..5
    QStringList tempTitles;    // DBGrid_Temp columns 0..4
    QString refInfo;           // lblRefInfo1, a blank line, lblRefInfo2
    void setCaption(const QString &object, const QString &text) override { captions.append({object, text}); }
    void setHint(const QString &object, const QString &text) override { hints.append({object, text}); }
    void setColumnTitle(const QString &grid, int column, const QString &text) override;
    void setColumnWidth(const QString &, int, int) override { }
    void setItems(const QString &, const QStringList &, int) override { }
};

std::span<const core::TextBinding> reviewBindings();
// The texts of the review window; false when the language file is missing.
// Also reads [Parameter] unit_tempC into the settings.
bool LoadReviewTexts(core::AppGlobals &g, ReviewTextSink &sink);
// One text of the window's own section (messages shown by its handlers).
QString reviewText(const core::AppGlobals &g, const QString &key);
// Every (section, key) LoadReviewTexts reads.
std::vector<core::TextKey> reviewTextKeys();

} // namespace tl::review
