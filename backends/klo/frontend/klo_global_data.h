#pragma once
// The analysis-level data of a KLO analysis: the tagged items of the global-data structure, the
// parameter values they carry (split by the kind of each parameter) and the instrument-information
// blob.
//
// Global-data structure (the global-data payload without its layout word; offsets below are
// those of the structure, the view's base is the payload offset 4):
//
//   0     u32 L, the structure's length
//   112   first item: u16 item length (head included), u16 tag, item data
//
// Items follow each other until an item length of 0 or until the next 8-byte head would not lie
// before min(L, the bytes held). Tag 8 holds parameter values (u32 count at item offset 8, then
// count pairs {u32 id, 4 value bytes}); tag 18 the instrument-information blob (u32 count at
// item offset 8, then count x 4 blob bytes).
//
// Everything read from the bytes is checked against the item and the payload: data past its
// block is COMRAContentException 100 "reading incomplete" naming the block and the offset.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_view.h"

namespace QORV {
namespace OMRA {
namespace KLO {

/// How a parameter's values are stored.
enum ParameterTypeEnum : int32_t { kDoubleParameter = 0, kIntParameter = 1 };

/// Parameter id -> how its values are stored; shared by an analysis and its spectra.
using ParameterKindMap = std::map<int32_t, ParameterTypeEnum>;
using DoubleValueList = std::vector<std::pair<int32_t, double>>;
using IntValueList = std::vector<std::pair<int32_t, int32_t>>;

/// Item tags of the global-data structure (and of a spectrum's line-data payload).
constexpr uint16_t kParameterValuesTag = 8;
constexpr uint16_t kInstrumentInformationTag = 18;

/// Structure offset of the first global-data item.
constexpr uint32_t kFirstGlobalItemOffset = 112;

/// The instrument-information blob's magic, registered as "InstrumentInformationMN".
const GVL::GENERIC::CMagicNumber& InstrumentInformationMagic();

/// The instrument-information blob (version 1): two numbers and three texts, the third being
/// the instrument's name.
struct CInstrumentInformation {
    uint32_t number1 = 0;
    uint32_t number2 = 0;
    std::string text1;
    std::string text2;
    std::string instrumentName;
};

/// Throws COMRAContentException 100 "reading incomplete" for a refused read of a KLO payload.
[[noreturn]] void ThrowKloPayloadFault(const GVL::GENERIC::RecordFault& fault);

/// The first item tagged `tag` of the global data, as a view of its bytes (head included) inside
/// `globalData`, which must outlive it; none when the walk does not meet one. A structure too short
/// for its length word, or a found item longer than the bytes held, is COMRAContentException 100.
std::optional<GVL::GENERIC::RecordView> FindGlobalDataItem(const GVL::GENERIC::CBinary& globalData,
                                                           uint16_t tag);

/// Appends the pairs of a parameter-values item in stored order: ids of int parameters to `ints`
/// (the value bytes as int32), of double parameters to `doubles` (as float32, widened); ids not
/// in `kinds` are skipped. A count whose pairs do not fit the item is COMRAContentException 100;
/// nothing is kept from the count before that check.
void SplitVarValues(const GVL::GENERIC::RecordView& item, DoubleValueList& doubles, IntValueList& ints,
                    const ParameterKindMap& kinds);

/// Empties both lists, then splits the global data's parameter-values item when there is one.
void ExtractAnalysisVarValues(const GVL::GENERIC::CBinary& globalData, DoubleValueList& doubles,
                              IntValueList& ints, const ParameterKindMap& kinds);

/// Empties both lists, then splits `valuesItem`, the parameter-values item a spectrum's line-data
/// payload holds (found by the spectrum's own item lookup), when there is one.
void ExtractSpectrumVarValues(const std::optional<GVL::GENERIC::RecordView>& valuesItem,
                              DoubleValueList& doubles, IntValueList& ints, const ParameterKindMap& kinds);

/// Reads the instrument-information blob of the global data into `record`: false when the global
/// data holds none. A wrong magic is the GVL magic error (code 25); a version other than 1, or a
/// blob count that does not fit its item, is CInstrumentInformationException 1 "unable to
/// interpret instrument information data"; a blob shorter than its texts is the stream's read
/// error. The texts are read with 4-byte lengths whatever the caller's stream uses.
bool ReadInstrumentInformation(const GVL::GENERIC::CBinary& globalData, CInstrumentInformation& record);

/// The ion-source code of an enumeration label: "ESI" 1, "APCI" 2, "NanoESI, off-line" 3,
/// "NanoESI, on-line" 4, "APPI" 5, "AP MALDI" 6; every other label 0. Labels compare exactly.
int32_t IonSourceCodeOf(const std::string& label);

/// The name of the method folder of an analysis folder: the first subfolder (in the listing's
/// name order) whose name ends in ".ms", else in ".m", compared without regard to case; links to
/// folders are not taken. Empty for an empty folder path, a folder that cannot be listed, or no
/// such subfolder.
std::string FindMethodFolder(const std::string& folder);

/// The component value text as a float: white space trimmed at both ends, then the whole text
/// as a decimal number with an optional sign, or "nan", "inf" or "infinity" in any case. Anything
/// else, the empty text and values beyond the float range included, throws boost::bad_lexical_cast.
float ParseComponentValue(const std::string& text);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
