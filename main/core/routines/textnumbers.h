#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace tl::platform {
class IMessages;
class IPrinters;
} // namespace tl::platform

namespace tl::core {

struct LanguageTexts;

// 0 when the text is a plain real number (optional blanks before it, sign,
// digits, "." as the decimal point whatever the locale, optional exponent),
// else the 1-based position of the first character that does not fit
// (one past the end when the text stops early).
int numericErrorPosition(const QString &text);
// The same, telling the user "Error at position <n>" in a warning box. The
// window then puts the focus back on its edit with the caret at n.
int CheckNumericEdit(const QString &text, platform::IMessages &messages);

// The value's general text form (up to 15 significant digits, the
// system's decimal sign) when it is above 0, else "--".
QString FloatOrDashes(double value);

// BMI in tenths with halves to even, and its class 1..8. With a height of 0
// neither output changes.
void ComputeBmiClass(double heightCm, double weightKg, double &bmi, int &bmiClass);

// The BMI line of the register and of the printed reports: "BMI =" and the
// value as "%5.1f" with the given decimal sign (the system's, on screen and
// on paper alike).
QString bmiText(double bmi, QChar decimalPoint);

// The text without every repetition of the suffix at its end, compared
// without regard to case ("report.CSV.csv", ".csv" -> "report").
QString StripTrailing(const QString &suffix, const QString &text);

// The allowed alarm-limit ranges of a model: SpO2 low, PR low, PR high, each
// as lowest and highest, in the order of `AlarmRanges`.
void GetModelAlarmRanges(const QString &modelName, int32_t &spo2LowMin, int32_t &spo2LowMax, int32_t &prLowMin,
                         int32_t &prLowMax, int32_t &prHighMin, int32_t &prHighMax);
void GetModelAlarmRanges(const QString &modelName, std::array<int32_t, 6> &ranges);

// The printer every printout goes to when the machine has no printer (or
// no default one): the printing code writes a PDF file for it.
inline const QString kPdfPrinterName = QStringLiteral("Print to PDF");

// The name of the printer printing would use: the system's default printer;
// kPdfPrinterName when there is no printer or no default one; empty after the
// noDefPrt box (caption sysInfo) when the default printer cannot be opened.
// Callers print only when the name is not empty.
void GetDefaultPrinterName(const platform::IPrinters &printers, platform::IMessages &messages,
                           const LanguageTexts &texts, QString &name);

} // namespace tl::core
