#pragma once
// What a writer does with the values of a spectrum that its output cannot hold as they are: a
// value that is no finite number (a stored intensity that one flipped bit made infinity, a time
// read as NaN), or one the format's schema refuses (an acquisition count beyond a 32-bit integer,
// a negative duration). Such a value is left out of what the format constrains (the attribute,
// parameter or field is not written) and told, once per spectrum, in a warning that names the
// spectrum by the number its output gives it, the value, and what was left out. A peak whose m/z
// or intensity is such a value is left out of the peaks, as a reader would take it for a value no
// spectrum has (and, in a document of 32-bit floats, so is one beyond what a float holds); JCAMP-DX,
// whose NPOINTS comes before its table, writes "?", its mark of a missing value, in its place.
//
// A value the back end withholds (kWithheld) is left out without a word here: the back end has
// told why.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/engine/scan_info.h"

namespace QORV {
namespace LMV {

class ConversionContext;
struct ExportJobData;

/// The facts found about one spectrum's values and what its output leaves out for them.
class CScanValueNotes {
public:
    /// Forgets the notes of the spectrum before; `spectrumNumber` is the number the output gives
    /// the spectrum.
    void Start(int32_t spectrumNumber);
    /// A value that cannot be written as it is ("its retention time NaN is not a finite number").
    /// A fact already noted is not noted again.
    void Fact(const std::string& fact);
    /// What the output leaves out for it ("the retention time"); once each.
    void LeftOut(const std::string& what);
    /// How the output writes what it does not leave out ("such a value is written as ?"); once each.
    void Remark(const std::string& remark);
    bool Empty() const { return m_facts.empty(); }
    /// "spectrum N: " the facts, then "A, B and C are left out" and the remarks, "; " between them.
    std::string Text() const;
    /// Warns of the conversion (WarnOfConversion) with Text(), when a fact was noted.
    void Tell(ConversionContext& context, const ExportJobData& job) const;

private:
    int32_t m_spectrumNumber = 0;
    std::vector<std::string> m_facts;
    std::vector<std::string> m_leftOut;
    std::vector<std::string> m_remarks;
};

/// A value that is no finite number as a warning names it: "infinity", "-infinity" or "NaN".
std::string NonFiniteText(double value);

/// Whether the spectrum's retention time is written. False when the back end withholds it (not
/// noted), and, noted with "the retention time" left out, when it is no finite number or, for a
/// format that writes it as an xs:duration (`asDuration`), when it is negative or 2^63 s or more
/// (beyond the seconds a duration checker reads).
bool RetentionTimeWritten(const ScanInfo& info, CScanValueNotes& notes, bool asDuration);
/// The same for a time read from the parameter (`withheld`: the back end withholds it).
bool RetentionTimeWritten(double seconds, bool withheld, CScanValueNotes& notes, bool asDuration);

/// The sum of a spectrum's intensities, which of the values derived from its peaks are written,
/// and the points left out.
struct PeakValueCheck {
    /// The intensities summed in array order, as stored (the total ion current).
    double total = 0.0;
    /// Every intensity, and so their sum, is a finite number.
    bool totalWritten = true;
    /// Every intensity is finite, and so is the m/z of the highest one.
    bool basePeakWritten = true;
    /// The points left out because their m/z or intensity is no finite number.
    std::size_t pointsLeftOut = 0;
};

/// Checks the peaks of `info` (arrays of one length) and leaves out of both arrays each point
/// whose m/z or intensity is no finite number, or, for an output of 32-bit floats (`narrow`),
/// beyond what one holds, so that no output holds infinity or NaN; the sum and the base peak are
/// those of the arrays as stored. Each kind of such value is noted, with the points left out and,
/// with `summaries` (a format that writes the base peak and the total ion current), those left out
/// for it. An undamaged spectrum costs one pass that sums both arrays.
PeakValueCheck CheckPeakValues(ScanInfo& info, CScanValueNotes& notes, bool summaries, bool narrow);

/// For a text format that met a value that is no finite number among the first `points` points:
/// notes how many m/z values and intensities are not; returns the number of points that hold one.
std::size_t NoteNonFinitePoints(const std::vector<double>& masses, const std::vector<double>& intensities,
                                std::size_t points, CScanValueNotes& notes);

/// "the point" or "these N points", for what is left out.
std::string PointsLeftOut(std::size_t count);

/// Whether a precursor m/z is written: one that is no finite number is noted, with `leftOut`
/// ("the precursor m/z") left out.
bool PrecursorMassWritten(double mass, CScanValueNotes& notes, const char* leftOut);

/// Whether the text FormatNearestValue gave for the intensity at `mass` in the parent's line data
/// is a finite number; when not it is noted, and the caller leaves it out or writes the value of
/// a precursor without parent data.
bool PrecursorIntensityFinite(const std::string& text, double mass, CScanValueNotes& notes);

/// Whether the collision energy is written: above 0.0 and finite; one that is no finite number is
/// noted, with "the collision energy" left out.
bool CollisionEnergyWritten(double energy, CScanValueNotes& notes);

}  // namespace LMV
}  // namespace QORV
