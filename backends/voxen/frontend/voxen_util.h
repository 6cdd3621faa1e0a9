#pragma once
// CVoxenUtil: the static helpers of the Voxen back end.
//
// The class gathers what every Voxen read and write needs of a spectrum folder. Its members are
// defined in several sources beside this header, one per concern:
//   voxen_util_parameter_files.cpp  parameter files as raw key/value texts, single keys, the
//                                   first line of a text file, value-text normalisation
//   voxen_util_raw_data.cpp         the raw intensity files FID and 1R
//   voxen_util_values.cpp           value texts as ints, doubles, yes/no flags and lists
//   voxen_util_calibration.cpp      the constants of each calibration family
//   voxen_util_analysis_type.cpp    the analysis type of a folder and the code conversions
//   voxen_util_folders.cpp          the paths of a folder's files, content identities, checks
//   voxen_util_parameter_definitions.cpp
//                                   the parameter-definition tables (XML) read into typed records
//   voxen_util_store.cpp            typed parameter maps and calibrations stored into the
//                                   parameter set of a spectrum being written (CKeltraIoTOF)
//
// Parameter files are labelled text: header lines, then one entry per parameter written as
// "##$" key "=" value, then "##END=". They are read as a text-mode stream delivers them (CR LF
// becomes LF, a Ctrl-Z ends the content) and opened without a lock, so a file an acquisition
// still holds open is read.
//
// Failures are data-access exceptions: COMRAFileException for files that cannot be opened or
// deliver too little, COMRAContentException for an empty parameter file, a missing point count
// or an unknown calibration strategy. Missing keys and texts that do not convert are no errors
// by themselves: the converters and calibration readers answer false, the classifiers -1.
//
// Value texts are read leniently, as formatted stream extraction in the C locale reads them:
// leading blanks and line breaks are skipped and the number ends at the first character that
// cannot continue it (" 12abc" is 12); a number out of the type's range does not convert.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backends/voxen/frontend/voxen_analysis_type.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omrahelper/folder_helper.h"
#include "platform/files/file_io.h"

namespace lumivane {
namespace platform {
class CMarkupSTL;
}  // namespace platform
}  // namespace lumivane

namespace QORV {
namespace OMRA {

class COMRAContentException;  // omra/src/omrabase/omra_exception.h

namespace VOXEN {

struct VoxenDefinitionMaps;                    // voxen_definition_maps.h
class CKeltraIoTOF;                            // backends/voxen/writer/keltra_io_tof.h
struct ParameterDefinitionCollectionAllTypes;  // voxen_definition_maps.h

/// Parameter key (without "##$" and "=", compared byte by byte) to the raw value text as it
/// stands in the file after the "=": leading blank, inner line breaks and comment lines kept.
///
/// A map in one sorted vector of views: a spectrum's two parameter files hold some 400 keys,
/// read once and then only looked up. Keys and values are views into text blocks the map holds:
/// the whole text of each parameter file read into it, and blocks that keep the texts given one
/// by one (emplace, insert_or_assign). Reading a file thus allocates its text once and one
/// vector of entries, never a string per key or value. Blocks are never changed once a view
/// points into them and are shared with the map's copies, so a copy or a move keeps every view
/// valid; a view the map gave stays valid while the map (or a copy of it) lives and is not
/// cleared or assigned to. A caller that needs a std::string makes one from the view.
///
/// The interface is the part of std::map's that the readers use, with its meaning (iteration
/// in key order, emplace keeps an existing key's value, insert_or_assign replaces it).
/// Iterators are read-only; inserting or erasing moves the entries after the place, so
/// iterators do not survive a change.
class VoxenParameterMap {
public:
    using key_type = std::string_view;
    using mapped_type = std::string_view;
    using value_type = std::pair<std::string_view, std::string_view>;
    using size_type = std::size_t;

    /// An entry with the first eight bytes of its key as a number that orders as the bytes do
    /// (missing bytes zero): most comparisons of keys are one comparison of these numbers.
    struct Slot {
        value_type entry;
        std::uint64_t head;
    };

    /// Read-only iterator over the entries in key order.
    class const_iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = VoxenParameterMap::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() noexcept = default;
        reference operator*() const noexcept { return m_at->entry; }
        pointer operator->() const noexcept { return &m_at->entry; }
        /// The entry's Slot::head: its key's first eight bytes as one number.
        std::uint64_t head() const noexcept { return m_at->head; }
        const_iterator& operator++() noexcept {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) noexcept { return const_iterator(m_at++); }
        const_iterator& operator--() noexcept {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) noexcept { return const_iterator(m_at--); }
        friend bool operator==(const_iterator a, const_iterator b) noexcept { return a.m_at == b.m_at; }
        friend bool operator!=(const_iterator a, const_iterator b) noexcept { return a.m_at != b.m_at; }

    private:
        friend class VoxenParameterMap;
        explicit const_iterator(const Slot* at) noexcept : m_at(at) {}
        const Slot* m_at = nullptr;
    };
    using iterator = const_iterator;

    VoxenParameterMap() = default;
    /// Of keys given twice, the first value is kept, as std::map's list constructor does. The
    /// texts are copied.
    VoxenParameterMap(std::initializer_list<value_type> entries);
    VoxenParameterMap(const VoxenParameterMap& other);
    VoxenParameterMap(VoxenParameterMap&& other) noexcept;
    VoxenParameterMap& operator=(const VoxenParameterMap& other);
    VoxenParameterMap& operator=(VoxenParameterMap&& other) noexcept;
    ~VoxenParameterMap() = default;

    const_iterator begin() const noexcept { return const_iterator(m_slots.data()); }
    const_iterator end() const noexcept { return const_iterator(m_slots.data() + m_slots.size()); }
    size_type size() const noexcept { return m_slots.size(); }
    bool empty() const noexcept { return m_slots.empty(); }
    void clear() noexcept;

    const_iterator lower_bound(std::string_view key) const;
    const_iterator find(std::string_view key) const;
    size_type count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
    /// Raises std::out_of_range for a key that is not there.
    std::string_view at(std::string_view key) const;
    /// Adds `key` with `value` (both copied) unless the key is there; the entry and whether it
    /// was added.
    std::pair<const_iterator, bool> emplace(std::string_view key, std::string_view value);
    /// Adds `key` with `value`, or gives the key already there `value` (copied); the entry and
    /// whether it was added.
    std::pair<const_iterator, bool> insert_or_assign(std::string_view key, std::string_view value);
    size_type erase(std::string_view key);
    const_iterator erase(const_iterator at);

    /// Merges the `count` slots at `slots`, sorted by key with no key twice, into the map: their
    /// values replace those of keys already there. The entries view `text`, a block of
    /// `textBytes` bytes that the map keeps from now on. For the parameter-file reader. A failed
    /// allocation leaves the map as it was.
    void MergeSorted(const Slot* slots, std::size_t count, std::shared_ptr<const char[]> text,
                     std::size_t textBytes);

    friend bool operator==(const VoxenParameterMap& a, const VoxenParameterMap& b) noexcept;
    friend bool operator!=(const VoxenParameterMap& a, const VoxenParameterMap& b) noexcept {
        return !(a == b);
    }

private:
    /// `text` copied into a block of the map; the view of the copy.
    std::string_view Keep(std::string_view text);
    /// The place of the first entry whose key is not less than `key`.
    std::size_t LowerBoundIndex(std::string_view key) const noexcept;

    std::vector<Slot> m_slots;  // sorted by key, each key once; views into m_blocks
    std::vector<std::shared_ptr<const char[]>> m_blocks;
    std::size_t m_blockBytes = 0;  // the bytes of m_blocks
    // Room left at the end of the last block Keep made, which only this map writes into (a copy
    // starts without room). Views never reach into that room, so writing it changes no text a
    // copy sees.
    char* m_room = nullptr;
    std::size_t m_roomBytes = 0;
};

/// Some entries of a parameter map, packed to be held long: one block holds, entry after entry in
/// key order, the key's and the value's length (four bytes each) and their bytes. A map made of
/// it views the block, which it shares; the texts are not copied again.
class VoxenPackedParameters {
public:
    /// Keys to pack, each with its Slot::head, in the map's key order and each once.
    using Keys = std::vector<std::pair<std::uint64_t, std::string_view>>;
    /// `names` as Keys (their texts are viewed, not copied).
    static Keys OrderKeys(const std::vector<std::string_view>& names);

    VoxenPackedParameters() = default;
    /// The entries of `map` whose keys `keys` holds. One walk along both, in key order.
    VoxenPackedParameters(const VoxenParameterMap& map, const Keys& keys);

    std::size_t size() const noexcept { return m_count; }
    /// The bytes the packed entries keep alive: the block, its count and its allocation.
    std::size_t HeldBytes() const noexcept;
    /// The entries as a map that views (and shares) the block.
    VoxenParameterMap Unpack() const;

private:
    std::shared_ptr<const char[]> m_block;
    std::size_t m_bytes = 0;
    std::size_t m_count = 0;
};

class CVoxenUtil {
public:
    CVoxenUtil() = delete;

    // ---- parameter files -------------------------------------------------------------------

    /// Largest parameter file read whole (real ones hold a few kilobytes). A larger file is
    /// file error FileReadIncomplete, with the limit in the message.
    static constexpr std::size_t kMaxParameterFileBytes = 16u * 1024u * 1024u;

    /// Parses the whole parameter file `file` (read from its start) into `map`: entries are added
    /// or overwrite earlier values of their key, the map is not cleared. True when at least one
    /// entry was found; false for a file without "END" or without "##$" entries, and then the
    /// map is unchanged. An empty file raises COMRAContentException EmptyParameterFile; a file
    /// that delivers nothing, fails to read or is larger than kMaxParameterFileBytes raises
    /// COMRAFileException FileReadIncomplete. Both errors leave the map unchanged.
    static bool ReadParameter(VoxenParameterMap& map, const lumivane::platform::FileDescriptor& file);

    /// Opens `path` for reading (no lock) and calls ReadParameter. A file that cannot be opened
    /// is not an error (an acquisition-only folder has no PROCS): true, map unchanged.
    static bool ReadParameterFile(VoxenParameterMap& map, const std::string& path);
    /// ReadParameterFile on `relativePath` ("PDATA/1/PROCS") below `folder`, found without
    /// regard to case: the usual spelling is opened at once, the names are looked up only when
    /// that fails.
    static bool ReadParameterFileInFolder(VoxenParameterMap& map, const std::string& folder,
                                          const std::string& relativePath);

    /// The raw text after the key `key` in the parameter file `path`, up to the end of its line
    /// ("" when the key is not found). COMRAFileException FileNotOpened when the file cannot be
    /// opened, FileReadIncomplete when it cannot be read or is too large.
    static std::string ReadSingleParameter(const std::string& key, const std::string& path);
    /// The line (from 1) of the parameter file `path` that starts the entry of `key` ("##$TD="),
    /// for the reason of a failure; 0 when the file cannot be read or holds no such entry.
    static int FindParameterLine(const std::string& key, const std::string& path) noexcept;
    /// The text ReadSingleParameter searches (the whole file as a text-mode read delivers it),
    /// for callers that look up several keys of one file; the errors are ReadSingleParameter's.
    static std::string ReadParameterFileText(const std::string& path);
    /// ReadSingleParameter on a text read before.
    static std::string SingleParameterFromText(const std::string& key, std::string_view text);
    /// What is wrong with a parameter file as a whole, from its text (as ReadParameterFileText
    /// delivers it), for the reason of a failure: "the file is empty", "cut short: ends in line
    /// N without \"##END=\"" or "no \"##$\" entry before \"##END=\""; empty when the text holds
    /// entries and its end marker.
    static std::string DescribeDamagedParameterText(std::string_view text);
    /// The message of a failure whose detail is what DescribeDamagedParameterText says.
    static constexpr char kDamagedParameterFile[] = "damaged parameter file";

    /// The search of ReadSingleParameter on a text stream, rewound first. Header labels
    /// ("##TITLE=") are found as well as entries ("##$TD="); a key is found only when its "="
    /// is followed by a blank or a line break; for an array entry only its first line
    /// (" (0..N)") is delivered.
    static std::string ReadSingleParameterFromStream(const std::string& key, std::istream& in);

    /// The first line of the text file `path`, without its line break, into `out`; `out` is
    /// unchanged when the file cannot be opened. Always true. A file that cannot be read or is
    /// too large raises COMRAFileException FileReadIncomplete.
    static bool ReadFirstLine(std::string& out, const std::string& path);

    /// The normalised form of a value text into `out`: trimmed (one leading and one trailing
    /// line feed, then blanks and tabs), one enclosing "<" ">" removed, trimmed again. False,
    /// with `out` unchanged, for an empty text; otherwise true, also when the result is empty.
    static bool ParseStringValue(std::string& out, std::string_view text);

    // ---- raw intensity files ---------------------------------------------------------------

    /// Reads `count` signed 32-bit values, least significant byte first when `littleEndian`,
    /// from the intensity file `path`. COMRAFileException FileNotOpened when the file cannot be
    /// opened; see the descriptor form for the rest.
    static void ReadRawYData(std::vector<int>& out, const std::string& path, int count, bool littleEndian);

    /// The same from `file`, positioned at the first value. A count of 0 or less gives an empty
    /// `out`. When the file holds fewer than count x 4 bytes from its position, or a read
    /// delivers fewer, COMRAFileException FileReadIncomplete names both byte counts and `out`
    /// is unchanged; nothing is allocated for a count the file cannot hold.
    static void ReadRawYData(std::vector<int>& out, const lumivane::platform::FileDescriptor& file, int count,
                             bool littleEndian);

    // ---- value texts -----------------------------------------------------------------------

    /// A decimal int from the front of `text`; when there is none, the yes/no words (1 for yes,
    /// 0 for no). False when neither converts; `out` is then unchanged.
    static bool ParseIntValue(int& out, std::string_view text);
    /// A double from the front of `text`. False when none converts; `out` is then unchanged.
    static bool ParseDoubleValue(double& out, std::string_view text);
    /// Where a value that converts as a number (an int when `integer`, else a double) goes on
    /// with characters that belong to no number ("200p000", "0.u"): the number as it stands and
    /// the first text after it, without the blanks around it: the rest of the number's line
    /// before a comment ("$$") on it, or a later line of the value that is neither a comment nor
    /// a label ("##NAME=") line, which a file may hold between two entries. Nothing when the
    /// value is no number, or when nothing but comments and labels follows it.
    struct NumberWithStrayText {
        std::string_view number;
        std::string_view stray;
    };
    static std::optional<NumberWithStrayText> FindStrayTextAfterNumber(std::string_view text, bool integer);
    /// A number that the whole value is, up to its comments and labels: a double with nothing
    /// stray after it ("2,000,000", "20 000" and "5O.0" are none). False otherwise, with `out`
    /// unchanged. Calibration constants are read so: a value read in part would place every
    /// point on a wrong m/z.
    static bool ParseWholeDoubleValue(double& out, std::string_view text);
    /// The same for a count: an int with nothing stray after it, or a double that is as much
    /// ("16.0"); "6 4" and "1e3" are none. The yes/no words are no count.
    static bool ParseWholeIntValue(int& out, std::string_view text);
    /// A code: an int written as one ("1 $$ positive"), or the yes/no words as ParseIntValue
    /// reads them. The int is the code where nothing on its line goes on as a number: text
    /// after it that no number holds ("0M", or later lines, where a damaged line end ran the next
    /// entry into the value) is stray, and told by the reading. A number read only in part is
    /// none: digits that go on as a real ("1.5", "1e0", "1.0"; `real`, when given, is then set),
    /// or a second number on the line ("1 1").
    static bool ParseCodeValue(int& out, std::string_view text, bool* real = nullptr);
    static bool GetWholeDoubleParameter(double& out, const std::string& key, const VoxenParameterMap& map);
    static bool GetWholeIntParameter(int& out, const std::string& key, const VoxenParameterMap& map);
    /// "YES" true, "NO" and "XSFALSE" false, compared after TrimWhitespace and upper-casing,
    /// up to a comment ("$$"). False for any other text, with `out` unchanged.
    static bool ParseBoolValue(bool& out, std::string_view text);
    /// A list as the parameter-file writer stores it: the header word "(0..N)", then values up
    /// to the first text that does not convert (N is not compared with their number). `out` is
    /// emptied first; true when at least one value was read, so a list without its header is
    /// empty and false.
    static bool ParseDoubleList(std::vector<double>& out, std::string_view text);
    /// The same for blank-delimited words.
    static bool ParseStringList(std::vector<std::string>& out, std::string_view text);

    /// False when `key` is not in `map`; otherwise the converter on its value text.
    static bool GetIntParameter(int& out, const std::string& key, const VoxenParameterMap& map);
    static bool GetDoubleParameter(double& out, const std::string& key, const VoxenParameterMap& map);
    static bool GetBoolParameter(bool& out, const std::string& key, const VoxenParameterMap& map);

    /// ReadSingleParameter, then ParseIntValue; its file errors pass unchanged.
    static bool ReadIntParameterFromFile(int& out, const std::string& key, const std::string& path);

    // ---- calibration constants ---------------------------------------------------------------
    // Each reader answers true only when every value it needs converted; the outputs converted
    // before a failure stay written.

    /// Largest polynomial order a parameter file may give ("HPClOrd", "SPCOrd", "OCPOrd"). The
    /// coefficient lists are sized from the order, so a larger one does not convert.
    static constexpr int kMaxCalibrationOrder = 63;

    /// ML1 (first mass) and the step (ML2 - ML1) / (count - 1) between `count` points, from the
    /// raw pair "ML1_raw", "ML2_raw" unless `ignoreRaw` or one of them fails, else from "ML1",
    /// "ML2". A count of 1 gives the step 0.0: the single point sits at ML1. The count under
    /// `countKey` missing or not an int: COMRAContentException VoxenParameterUnreadable.
    static bool GetLinearCalib(double& firstMass, double& step, const VoxenParameterMap& map,
                               const std::string& countKey, bool ignoreRaw);
    /// "DELAY", "DW" and the triple ML2, ML1, ML3 (in this order, the order of the TOF constant
    /// set): the "_raw" triple unless `ignoreRaw` or one of its values fails, else the plain one.
    static bool GetTofCalib(double& delay, double& dw, double& ml2, double& ml1, double& ml3,
                            const VoxenParameterMap& map, bool ignoreRaw);
    /// The HPC correction: the "HPCal" list cut or padded with 0.0 to "HPClOrd" + 1
    /// coefficients, c2, c0, the mass bounds and the use flag. Reading stops at the first value
    /// that fails. False also for an order below 1 or above kMaxCalibrationOrder.
    static bool GetHpcCalib(std::vector<double>& coefficients, double& c0, double& c2, double& lowerBound,
                            double& upperBound, bool& use, const VoxenParameterMap& map);
    /// The PSD segment lists "PSDSPC" and "PSDOCP", sized to "SPCOrd" + 1 and "OCPOrd" + 1, and
    /// the calibration parent mass "CalPrnt". False as GetHpcCalib for the orders.
    static bool GetPsdSegmentCalib(std::vector<double>& spc, std::vector<double>& ocp,
                                   double& calibrationParentMass, const VoxenParameterMap& map);

    /// Largest classic calibration file read (real ones hold a few hundred bytes).
    static constexpr std::size_t kMaxClassicCalibrationBytes = 1024u * 1024u;
    /// Tolerance of the voltage comparisons: 0.01 as a single-precision value.
    static constexpr double kVoltageTolerance = static_cast<double>(0.01f);

    /// The coefficients of the segment for the reflector voltage `urefl` in the classic
    /// calibration file `path` (extension ".PSD" in any case): a leading word, the reference
    /// voltage, which must be `refFull`, then segments of a count n, n coefficients, a double
    /// and an int that are not used, and the segment's voltage. False when the file is not a
    /// regular ".PSD" file of at most kMaxClassicCalibrationBytes, names another reference
    /// voltage, is damaged (a value that does not convert, a negative count or one larger than
    /// the values left) or has no segment for `urefl`. `coefficients` then holds what was read.
    static bool FindPsdClassicCalib(std::vector<double>& coefficients, const std::string& path,
                                    const double& refFull, const double& urefl);
    /// The FAST calibration from its XML text (CXMLFASTCalib): true when the text parses, its
    /// URefFull is `refFull` and the parent mass and both constant lists were read.
    static bool GetFastCalibFromXml(std::vector<double>& spc, std::vector<double>& ocp, double& parentMass,
                                    const double& refFull, const std::string& xmlText);
    /// The ICR constants: the point count under `countKey` (missing or not an int:
    /// COMRAContentException VoxenParameterUnreadable), "TILT" (false unless a yes/no value),
    /// "MODE" or else "DM", "Calmet", "FR_low", "SW_h", "ML3", "ML2", "ML1". Reading stops at the
    /// first value that fails; TILT does not count.
    static bool GetICRCalib(int& count, int& calmet, int& mode, bool& tilt, double& frLow, double& swH,
                            double& ml3, double& ml2, double& ml1, const VoxenParameterMap& map,
                            const std::string& countKey);

    // ---- analysis types and codes ----------------------------------------------------------

    /// The analysis type of a calibration strategy; `dataType` ("DataTyp") tells the Linear
    /// kinds apart. A strategy without a type: COMRAContentException UnknownCalibrationStrategy.
    static VoxenAnalysisType GetAnalysisType(int calibrationStrategy, int dataType);
    /// Classifies the spectrum folder from its SPTYPE file and the "SPType", "DTATYPE",
    /// "DataTyp", "FASTON" and "RefFull" parameters; -1 when nothing tells. An ACQUS that
    /// cannot be opened or read (unless SPTYPE says ICR), or a PDATA/1/PROCS that exists but
    /// cannot be read, raises COMRAFileException naming the folder, logged as an error. A folder
    /// without PDATA/1/PROCS (acquired data only) is classified from its other files.
    static VoxenAnalysisType GetAcquisitionForModeSpectrum(const std::string& spectrumFolder);
    /// The same for a folder of a walk that kept its listings: SPTYPE and ACQUS are found in
    /// them (asked of the file system when the listings cannot tell). `spectrumTypeIsPsd`, when
    /// given, receives whether the SPTYPE file's first line reads "psd" (any case), as a spectrum
    /// reading of the folder would find it.
    static VoxenAnalysisType GetAcquisitionForModeSpectrum(const std::string& spectrumFolder,
                                                           const FolderListings& listings,
                                                           bool* spectrumTypeIsPsd = nullptr);
    /// The same, for a listing that leaves out a folder whose mode cannot be told: nothing is
    /// logged or raised. Where no type is found, `why` receives the reason as a failure's text
    /// names it (the file, line and value; the file that cannot be read and why).
    static VoxenAnalysisType ClassifyListedSpectrumFolder(const std::string& spectrumFolder,
                                                          const FolderListings& listings,
                                                          bool* spectrumTypeIsPsd, std::string& why);
    /// Names in `failure` why GetAcquisitionForModeSpectrum (with `listings`) found no type for
    /// `spectrumFolder`: the file and line of a value that names no mode, or the ACQUS that is
    /// cut short or lacks the keys that tell. An empty ACQUS tells no mode at all: `failure`
    /// then says only that (a damaged parameter file, its code kept). A file that cannot be read
    /// leaves `failure` as it is; nothing is raised.
    static void ExplainUnknownAcquisitionMode(COMRAContentException& failure,
                                              const std::string& spectrumFolder,
                                              const FolderListings& listings) noexcept;
    static VoxenAnalysisType SpectrumTypeToAnalysisType(int code);
    /// The spectrum-type code; a TOF type gives 1 for variant 0, 2 for variant 1.
    static int GetCompatibilitySpectrumType(VoxenAnalysisType analysisType, int variant);
    static int AnalysisTypeToMode(VoxenAnalysisType analysisType);
    static VoxenAnalysisType SPTypeToAnalysisType(int spType);
    /// The type from a data type (0 TOF, 1 PSD) and "DataTyp", else "FASTON" and "RefFull",
    /// of the parameter file `acqusPath`. Its file errors pass unchanged.
    static VoxenAnalysisType AnalysisTypeFromDataType(int dataType, const std::string& acqusPath);
    /// The same on the text of that file (ReadParameterFileText).
    static VoxenAnalysisType AnalysisTypeFromDataTypeText(int dataType, std::string_view acqusText);

    // ---- folder paths, identities, checks ----------------------------------------------------
    // The fixed names are found in the folder without regard to case; a missing one is joined
    // as spelled here, so that opening it reports the missing file.

    static std::string GetAcqusPath(const std::string& folder);
    static std::string GetProcPath(const std::string& folder);
    static std::string GetProcsPath(const std::string& folder);

    /// The MD5 digest of the file's content as the 16 stored bytes of a GUID, read in pieces;
    /// the nil GUID when the path is not a readable regular file.
    static GVL::GENERIC::CGuid GetFileDigestGuid(const std::string& path);
    /// The identity of the acquired spectrum: the digest of FID.
    static GVL::GENERIC::CGuid GetFidDigestGuid(const std::string& folder);
    /// The identity of the processed spectrum: the digest of PDATA/1/PROCS.
    static GVL::GENERIC::CGuid GetProcsDigestGuid(const std::string& folder);

    /// True when none of FID, ACQUS, SPTYPE, PDATA/1/1R and PDATA/1/PROCS is missing.
    static bool IsCompleteSpectrumFolder(const std::string& folder);
    /// The same answered from the listings of a walk that covered `folder`; what the listings
    /// cannot settle (a missing name, a link) is asked of the file system as above.
    static bool IsCompleteSpectrumFolder(const std::string& folder, const FolderListings& listings);
    /// The first of those files that `folder` lacks ("PDATA/1/PROCS"), found as
    /// IsCompleteSpectrumFolder with listings finds it; empty when the folder is complete.
    static std::string FindMissingSpectrumFile(const std::string& folder, const FolderListings& listings);
    /// Why the parameter file `path`, which is there, cannot be read ("Permission denied", "not
    /// a regular file"); empty when it can be read or is not there. A status query and an access
    /// check, without opening the file: a listing asks it of every spectrum folder. A file that
    /// is there but cannot be read is taken for an absent one, with the reason told.
    static std::string WhyParameterFileCannotBeRead(const std::string& path);
    /// Whether the parameter file `path` is there and can be read, asked as
    /// WhyParameterFileCannotBeRead asks it: a reading takes one that cannot for an absent one.
    static bool IsReadableParameterFile(const std::string& path);
    /// The first parameter file of a spectrum folder (ACQUS, SPTYPE, PDATA/1/PROCS) that is there
    /// but cannot be read, and why; both empty when there is none. Each file is found as
    /// FindMissingSpectrumFile finds it.
    static std::pair<std::string, std::string> FindUnreadableParameterFile(const std::string& folder,
                                                                           const FolderListings& listings);
    /// Why a listing leaves the spectrum folder `folder` out: "it has no PDATA/1/PROCS" (as
    /// FindMissingSpectrumFile finds it), "its ACQUS cannot be read: Permission denied" (as
    /// FindUnreadableParameterFile finds it); empty when it is listed. Where the listings show
    /// every file and the walk that read them checked the parameter files, the answer comes
    /// from them alone.
    static std::string WhyFolderIsLeftOut(const std::string& folder, const FolderListings& listings);
    /// The path of `relativePath` ("PDATA/1/PROCS") below `folder`, each name found in the
    /// listings as ResolvePathInFolderNoCase finds it, when the listings show it as a file that
    /// is no link below listed folders; empty otherwise. `entry`, when given, receives the
    /// listing's entry of that file (null when the path is empty).
    static std::string ListedFilePath(const FolderListings& listings, const std::string& folder,
                                      const std::string& relativePath,
                                      const lumivane::platform::FolderEntry** entry = nullptr);
    /// For the walk of a scan (GetPathOf's examination): checks whether this process may read
    /// each parameter file the listing of an open folder shows as a regular file (ACQUS, SPTYPE,
    /// PROCS, names in any case), relative to the folder, and notes it in its entry, where
    /// FindUnreadableParameterFile takes it from.
    static void CheckListedParameterFiles(int folderFd,
                                          std::vector<lumivane::platform::FolderEntry>& entries);
    /// Empties `out` and searches the folder above `spectrumFolder` and all folders below it for
    /// spectrum folders (folders holding FID). FAST-segment analyses are not read: when one is
    /// found, std::runtime_error "ups".
    static void CollectFastSegmentFolders(std::set<std::string>& out, const std::string& spectrumFolder);

    // ---- storing into a spectrum being written -----------------------------------------------
    // Every value goes to domain 1 of the writer, element 0 unless stated. A text stored into a
    // text parameter must read back as it was given: it must fit its area whole and must not
    // hold "##" (the start of an entry or a label in a parameter file, which would let the text
    // add or replace entries when the file is read), a Ctrl-Z (the end of a text-mode file's
    // content, which would lose every entry after it) or a NUL; a text given by the caller must
    // not begin or end with a blank, tab or line feed, which the readers strip. Such a text is
    // refused, never cut.

    /// Value texts as they stand in a parameter file. A text whose first word holds ".." (the
    /// "(0..N)" header) is an array: the words after the header are stored as elements 0, 1, ...
    /// until they run out or one is refused. Any other text is stored normalised (one leading and
    /// one trailing line feed, blanks and tabs, one trailing ">" and one leading "<" removed,
    /// trimmed again). Refused values, unknown keys among them, are skipped.
    static void StoreRawParameters(CKeltraIoTOF& writer, const std::map<std::string, std::string>& values);
    /// Texts; a refused one is COMRAContentException VoxenParameterNotSaved naming key and text,
    /// except for "CurrSpecFile", which no parameter file holds.
    static void StoreStringParameters(CKeltraIoTOF& writer, const std::map<std::string, std::string>& values);
    /// Numbers; a refused one (an unknown key) is COMRAContentException VoxenParameterNotSaved.
    static void StoreDoubleParameters(CKeltraIoTOF& writer, const std::map<std::string, double>& values);
    /// Element i of each list as element i; the first refused element is
    /// COMRAContentException VoxenParameterNotSaved naming the key and the element.
    static void StoreDoubleArrayParameters(CKeltraIoTOF& writer,
                                           const std::map<std::string, std::vector<double>>& values);
    static void StoreStringArrayParameters(CKeltraIoTOF& writer,
                                           const std::map<std::string, std::vector<std::string>>& values);

    /// The calibration type the calibration errors of the writer carry.
    static constexpr int kWriterCalibrationType = 5;
    /// Stores `text` as "NRXCal". A text the parameter cannot hold whole (more than 8191
    /// characters) or that is refused as above: COMRACalibrationException
    /// VoxenCalibrationTextNotStored.
    static void SetCalibrationString(CKeltraIoTOF& writer, const std::string& text);
    /// The TOF constants (time delay, time base, first, second and third functional constant)
    /// as "DELAY" (rounded), "DW", "ML2", "ML1", "ML3" and, unless `noRaw`, the copies
    /// "ML2_raw", "ML1_raw", "ML3_raw". True when every value was stored; a constant that is
    /// not finite is not stored (false).
    static bool SetTofCalib(CKeltraIoTOF& writer, const std::array<double, 5>& constants, bool noRaw);
    /// The linear constants (first mass, step) over `pointCount` points as "ML1" (first mass)
    /// and "ML2" (last mass) and, unless `noRaw`, "ML1_raw" and "ML2_raw". A count of -1 logs
    /// COMRAContentException VoxenDataPointsUndefined as a warning; it, any other count below 1
    /// and constants that are not finite give false.
    static bool SetLinearCalib(CKeltraIoTOF& writer, const std::array<double, 2>& constants, int pointCount,
                               bool noRaw);

    // ---- parameter-definition tables ---------------------------------------------------------
    // A table is an XML document with the root "voxen" and one "parameter" element per
    // parameter: attribute "id", children "name", "displayname", "unit", "group" (repeated:
    // joined with blanks), "description", "displayorder", "usage", "spectrumtype" (attribute
    // "value": a kind of spectrum the parameter applies to) and "type" (children "basetype",
    // "dimension", "default" and one "value" per enumeration label). Other children are warned
    // about at level 16 and skipped. Numbers are read as atoi reads them; one outside the int
    // range counts as 0.

    /// Reads the table at `path`, keeping the parameters that apply to `spectrumFilter` (an
    /// analysis type, or kVoxenAnalysisAny for all), into the maps, the name map and the
    /// collection. False when the file is missing, unreadable, larger than the XML loader takes
    /// or not well-formed; a well-formed table without the root "voxen" gives true and nothing.
    /// The errors of AddXMLParameterToMap pass unchanged.
    static bool LoadXMLParameterFile(VoxenDefinitionMaps& maps, std::map<std::string, int>& names,
                                     ParameterDefinitionCollectionAllTypes& collection,
                                     const std::string& path, const int& spectrumFilter);
    /// Turns the current child of `document`, a "parameter" element with the id `id`, into a
    /// definition when it applies to the filter, has a name and a positive id; otherwise skips
    /// it. A name accepted before: COMRAContentException DuplicateParameterName. The type's
    /// errors (ITypeExtractor::Factory) pass unchanged. The position is back on the element
    /// afterwards.
    static void AddXMLParameterToMap(VoxenDefinitionMaps& maps, std::map<std::string, int>& names,
                                     ParameterDefinitionCollectionAllTypes& collection,
                                     lumivane::platform::CMarkupSTL& document, const int& id,
                                     const int& spectrumFilter);
    /// Reads the current child of `document`, a "type" element: base type, default text,
    /// dimension and the enumeration labels numbered 0, 1, 2, ... (the enumeration is emptied
    /// first). Values not present keep what the caller had.
    static void ReadXMLParameterType(std::string& baseType, std::string& defaultText, int& dimension,
                                     std::vector<std::pair<int, std::string>>& enumeration,
                                     lumivane::platform::CMarkupSTL& document);
    /// True when `text` is the spectrum-type word of the analysis type `spectrumFilter`: "MS",
    /// "FASTSeg", "FAST", "VORM" or "ICR" (compared exactly). False for the filter -1, an empty
    /// text and every filter without a word.
    static bool MatchesSpectrumType(const int& spectrumFilter, const std::string& text);
};

/// COMRAContentException VoxenParameterNotSaved: "The parameter <key>, value = <value> cannot be
/// saved", the value written as %g writes it.
[[noreturn]] void ThrowParameterNotSaved(const std::string& key, const double& value);
[[noreturn]] void ThrowParameterNotSavedText(const std::string& key, const std::string& value);

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
