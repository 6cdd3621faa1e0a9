#include "app/engine/scan_values.h"

#include <algorithm>
#include <cmath>

#include "app/engine/main_export.h"
#include "app/engine/output_utilities.h"
#include "foundation/sysutils/src/lib/number_text.h"

namespace QORV {
namespace LMV {

namespace {

/// The seconds from which a duration's text no longer reads in xmllint (its whole seconds are a
/// 64-bit integer there).
constexpr double kDurationSecondsLimit = 9223372036854775808.0;

void AddOnce(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

/// "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

/// The largest magnitude a 32-bit float holds.
constexpr double kFloatMax = 3.4028234663852886e38;

/// Whether an output of 32-bit floats (`narrow`) or of doubles holds `value` as a number.
bool Holds(double value, bool narrow) {
    return std::isfinite(value) && !(narrow && std::fabs(value) > kFloatMax);
}

/// "1 of its 3 intensities is not a finite number (infinity, at m/z 101.00000000)", or with more
/// than one "… are not finite numbers (the first infinity, …)"; with values beyond a 32-bit float
/// among them "… is no number a 32-bit float holds (1e+39, …)".
std::string NonFiniteCount(std::size_t count, std::size_t of, const char* values, double first,
                           const std::string& where, bool allNonFinite) {
    const bool one = count == 1;
    const std::string kind = allNonFinite ? (one ? " is not a finite number (" : " are not finite numbers (")
                                          : (one ? " is no number a 32-bit float holds ("
                                                 : " are no numbers a 32-bit float holds (");
    return qorv::sys::formatInteger(count) + " of its " + qorv::sys::formatInteger(of) + " " + values + kind +
           (one ? "" : "the first ") +
           (std::isfinite(first) ? qorv::sys::formatReal(first, 6) : NonFiniteText(first)) + ", " + where +
           ")";
}

bool IsFiniteNumberText(const std::string& text) {
    const std::size_t digit = !text.empty() && text[0] == '-' ? 1 : 0;
    return digit < text.size() && text[digit] >= '0' && text[digit] <= '9';
}

/// Counts the values among the first `count` of `values` that the output does not hold
/// (Holds); notes them as `what` ("intensities") when there are any. `masses` names the place of
/// the first.
std::size_t NoteNonFinite(const std::vector<double>& values, std::size_t count, const char* what,
                          const std::vector<double>& masses, CScanValueNotes& notes, bool narrow = false) {
    std::size_t found = 0;
    std::size_t first = count;
    bool allNonFinite = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (Holds(values[i], narrow)) continue;
        allNonFinite = allNonFinite && !std::isfinite(values[i]);
        if (found++ == 0) first = i;
    }
    if (found == 0) return 0;
    const bool massKnown = &values != &masses && first < masses.size() && Holds(masses[first], narrow);
    notes.Fact(NonFiniteCount(found, count, what, values[first],
                              massKnown ? "at m/z " + FormatFixed(masses[first])
                                        : "at point " + qorv::sys::formatInteger(first + 1),
                              allNonFinite));
    return found;
}

}  // namespace

void CScanValueNotes::Start(int32_t spectrumNumber) {
    m_spectrumNumber = spectrumNumber;
    m_facts.clear();
    m_leftOut.clear();
    m_remarks.clear();
}

void CScanValueNotes::Fact(const std::string& fact) { AddOnce(m_facts, fact); }

void CScanValueNotes::LeftOut(const std::string& what) { AddOnce(m_leftOut, what); }

void CScanValueNotes::Remark(const std::string& remark) { AddOnce(m_remarks, remark); }

std::string CScanValueNotes::Text() const {
    std::string text = "spectrum " + qorv::sys::formatInteger(m_spectrumNumber) + ": ";
    for (std::size_t i = 0; i < m_facts.size(); ++i) text += (i == 0 ? "" : "; ") + m_facts[i];
    if (!m_leftOut.empty()) {
        // "these 5 points" is plural on its own.
        const bool one = m_leftOut.size() == 1 && m_leftOut.front().rfind("these ", 0) != 0;
        text += "; " + Listed(m_leftOut) + (one ? " is" : " are") + " left out";
    }
    for (const std::string& remark : m_remarks) text += "; " + remark;
    return text;
}

void CScanValueNotes::Tell(ConversionContext& context, const ExportJobData& job) const {
    if (!Empty()) WarnOfConversion(context, job, Text());
}

std::string NonFiniteText(double value) {
    if (std::isnan(value)) return "NaN";
    return value < 0.0 ? "-infinity" : "infinity";
}

bool RetentionTimeWritten(const ScanInfo& info, CScanValueNotes& notes, bool asDuration) {
    return RetentionTimeWritten(info.retentionTime, info.retentionTimeWithheld, notes, asDuration);
}

bool RetentionTimeWritten(double seconds, bool withheld, CScanValueNotes& notes, bool asDuration) {
    if (withheld) return false;
    if (!std::isfinite(seconds)) {
        notes.Fact("its retention time " + NonFiniteText(seconds) + " is not a finite number");
    } else if (asDuration && (std::signbit(seconds) || seconds >= kDurationSecondsLimit)) {
        notes.Fact("its retention time " + FormatFixed(seconds) + " s is no duration a reader takes");
    } else {
        return true;
    }
    notes.LeftOut("the retention time");
    return false;
}

PeakValueCheck CheckPeakValues(ScanInfo& info, CScanValueNotes& notes, bool summaries, bool narrow) {
    PeakValueCheck check;
    std::vector<double>& masses = info.masses;
    std::vector<double>& intensities = info.intensities;
    // A sum of finite numbers is finite unless it overflows: the values are looked at one by one
    // only when a sum is not.
    double massSum = 0.0;
    const std::size_t both = std::min(masses.size(), intensities.size());
    for (std::size_t i = 0; i < both; ++i) {
        check.total += intensities[i];
        massSum += masses[i];
    }
    for (std::size_t i = both; i < intensities.size(); ++i) check.total += intensities[i];
    for (std::size_t i = both; i < masses.size(); ++i) massSum += masses[i];
    check.totalWritten = std::isfinite(check.total);
    // A value beyond a 32-bit float makes its sum beyond one too, unless another of the opposite
    // sign offsets it.
    if (Holds(check.total, narrow) && Holds(massSum, narrow)) return check;

    const std::size_t badMasses = NoteNonFinite(masses, masses.size(), "m/z values", masses, notes, narrow);
    const std::size_t badIntensities =
        NoteNonFinite(intensities, intensities.size(), "intensities", masses, notes, narrow);
    double baseMass = 0.0;
    check.basePeakWritten =
        badIntensities == 0 &&
        (badMasses == 0 || !FindBasePeakMass(masses, intensities, baseMass) || std::isfinite(baseMass));
    // A sum that holds a value left out is no total of what is written.
    if (badIntensities > 0) check.totalWritten = false;
    if (badIntensities == 0 && !check.totalWritten) {
        notes.Fact("the sum of its intensities is not a finite number (" + NonFiniteText(check.total) + ")");
    }
    if (masses.size() == intensities.size() && badMasses + badIntensities > 0) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < masses.size(); ++i) {
            if (!Holds(masses[i], narrow) || !Holds(intensities[i], narrow)) continue;
            masses[kept] = masses[i];
            intensities[kept] = intensities[i];
            ++kept;
        }
        check.pointsLeftOut = masses.size() - kept;
        masses.resize(kept);
        intensities.resize(kept);
        notes.LeftOut(PointsLeftOut(check.pointsLeftOut));
    }
    if (!summaries) return check;
    if (both > 0 && !check.basePeakWritten) notes.LeftOut("the base peak");
    if (!check.totalWritten) notes.LeftOut("the total ion current");
    return check;
}

std::size_t NoteNonFinitePoints(const std::vector<double>& masses, const std::vector<double>& intensities,
                                std::size_t points, CScanValueNotes& notes) {
    NoteNonFinite(masses, std::min(points, masses.size()), "m/z values", masses, notes);
    NoteNonFinite(intensities, std::min(points, intensities.size()), "intensities", masses, notes);
    std::size_t found = 0;
    for (std::size_t i = 0; i < points && i < masses.size() && i < intensities.size(); ++i)
        found += !std::isfinite(masses[i]) || !std::isfinite(intensities[i]) ? 1 : 0;
    return found;
}

std::string PointsLeftOut(std::size_t count) {
    return count == 1 ? std::string("the point") : "these " + qorv::sys::formatInteger(count) + " points";
}

bool PrecursorMassWritten(double mass, CScanValueNotes& notes, const char* leftOut) {
    if (std::isfinite(mass)) return true;
    notes.Fact("its precursor m/z " + NonFiniteText(mass) + " is not a finite number");
    notes.LeftOut(leftOut);
    return false;
}

bool PrecursorIntensityFinite(const std::string& text, double mass, CScanValueNotes& notes) {
    if (IsFiniteNumberText(text)) return true;
    // The text is the C library's: "inf", "-inf", "nan" or "-nan".
    const std::string value = text.find("nan") != std::string::npos ? "NaN"
                              : !text.empty() && text[0] == '-'     ? "-infinity"
                                                                    : "infinity";
    notes.Fact("the intensity its parent's line data give at its precursor m/z " + FormatFixed(mass) +
               " is not a finite number (" + value + ")");
    return false;
}

bool CollisionEnergyWritten(double energy, CScanValueNotes& notes) {
    if (std::isfinite(energy)) return energy > 0.0;
    notes.Fact("its collision energy " + NonFiniteText(energy) + " is not a finite number");
    notes.LeftOut("the collision energy");
    return false;
}

}  // namespace LMV
}  // namespace QORV
