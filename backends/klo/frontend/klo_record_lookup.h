#pragma once
// Look-ups of the records of a KLO analysis in its container, by block type and keys.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "backends/klo/frontend/klo_exception.h"
#include "backends/klo/records/data_storage_records.h"
#include "backends/klo/tarnex/tarnex.h"
#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/record_view.h"
#include "foundation/gvl/src/generic/record_view_stream.h"

namespace QORV {
namespace OMRA {
namespace KLO {

/// Data kinds of the analysis-data blocks (key 4).
enum AnalysisDataKind : uint32_t {
    kGlobalDataKind = 1000,
    kVarTableKind = 1010,
    kLineDataKind = 2000,
    kProfileDataKind = 2010,
    kResultDataKind = 3000,
};

/// A block read for parsing: its payload and what a failure in its content names.
struct KloBlock {
    GVL::GENERIC::CBinary payload;
    /// The record with its block type and keys: "variable table (block type 0x13D, keys 7, 1, 0,
    /// 1010, 0)".
    std::string record;
    /// The file offset of the payload's first byte; 0 for a payload stored compressed, whose
    /// offsets are then the inflated payload's own.
    uint64_t base = 0;
    /// The file offset of the block's header; 0 when no block was read.
    uint64_t start = 0;
    /// False when the block's bytes do not match its checksum (the payload is delivered all the
    /// same, as the container delivers it).
    bool checksumOk = true;
    /// A directory entry names the block searched for (ReadDataBlockByKeys), read or not.
    bool named = false;
    /// Set before ReadDataBlockByKeys by a caller that decides from the payload whether its data
    /// are used: the block's own checksum damage is then not told but kept in `heldChecksum`, to
    /// be told (TellHeldChecksum) where the data are used as stored, and dropped where the caller
    /// tells them lost instead.
    bool holdChecksum = false;
    std::vector<Tarnex::CTarnex::BlockDamage> heldChecksum;
    /// Set before ReadDataBlockByKeys by a caller that only looks at the data (another record's
    /// check): the damage the read meets of the block is neither told nor kept, so that the read
    /// that uses the data tells it, and counts the loss, as its own.
    bool probe = false;
};

/// Where a record was read from: its name with block type and keys, the block's file offset and
/// whether the block matched its checksum.
struct KloRecordOrigin {
    std::string record;
    uint64_t start = 0;
    bool checksumOk = true;
};

/// `name` with the block type and keys a failure names it by: "analysis record (block type
/// 0x13A, keys 1, 2, -, *, -)", a null key "-", a wildcard "*"; without keys when the search
/// uses none.
std::string KloRecordName(const char* name, const Tarnex::CSearchOptions& search);

/// Where a failure while `container` was read happened: its file, its checksum state and, when
/// given, the record and the offset reached in it.
KloFailurePlace PlaceIn(const Tarnex::CTarnex& container, const KloBlock* block = nullptr,
                        uint64_t position = 0);

/// Parses `block` as `Record` with the stream operators, every read through the checked record
/// view: a failure names the container, the record and the file offset reached (see
/// TranslateKloException).
template <class Record>
void ParseKloRecord(const Tarnex::CTarnex& container, const KloBlock& block, Record& record) {
    const std::vector<uint8_t>& bytes = block.payload.GetBytes();
    const GVL::GENERIC::RecordView view(bytes.empty() ? nullptr : bytes.data(), block.payload.GetSize(),
                                        block.record.c_str(), ThrowKloRecordFault, block.base);
    GVL::GENERIC::RecordViewStream in(view);
    try {
        in >> record;
    } catch (...) {
        TranslateKloException(PlaceIn(container, &block, in.doGetReadPos()));
    }
}

/// The analysis-data block (k1, k2, k3, kind, m), or the older block that stood for it before
/// analysis-data blocks existed; an empty payload when neither is stored, the record then named
/// by the analysis-data search. Several matching older blocks are CKPSException 0xC4000039.
/// Every block read here and by the record readers below is delivered even when it does not
/// match its checksum; the conversion is told once per block (OMRA::ReportDamage), line and
/// profile data with their spectrum (key 3). Line or profile data whose directory entry leads to
/// no block that names them are told lost with their kind (OMRA::ReportSpectrumDataLost).
void ReadDataBlockByKeys(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind,
                         uint32_t moduleId, KloBlock& block);
/// Tells the checksum damage `block` holds (KloBlock::holdChecksum) as TellBlockDamage tells it.
void TellHeldChecksum(Tarnex::CTarnex& container, KloBlock& block);
/// The same, the payload only.
void ReadDataBlockByKeys(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t kind,
                         uint32_t moduleId, GVL::GENERIC::CBinary& payload);

/// The number the outputs give the spectrum a file keys by `number` (its place in the spectrum
/// list, from 1), or -1 for a number the list does not hold.
using KloSpectrumPlace = std::function<int64_t(uint32_t number)>;
/// Makes messages about the blocks of `container` name each spectrum as `place` numbers it, not
/// by the number its blocks are keyed with (a file may number its spectra from 0). An empty
/// `place` forgets the one set: spectra are then named by their keys. The analysis reading the
/// container sets it once its spectrum list is built.
void NameSpectraBy(const Tarnex::CTarnex& container, KloSpectrumPlace place);
/// " of spectrum 2": the spectrum the file keys by `number`, as the outputs number it; empty for
/// a number the spectrum list does not hold.
std::string OfSpectrum(const Tarnex::CTarnex& container, uint32_t number);

/// Tells the conversion (OMRA::ReportDamage) every damage the container met reading blocks since
/// the last call (CTarnex::TakeBlockDamage): a block whose checksum does not match, named by
/// what it holds ("spectrum summaries (block type 0x13D, keys ...) of spectra 1-50",
/// "directory (block type 0x1) of session 1") and its offset, or a directory entry whose block
/// names another type, id or keys, with the block read in its place or none.
/// Damage naming a spectrum's data waits until the spectrum list numbers the spectra.
void TellBlockDamage(Tarnex::CTarnex& container);
/// Tells all damage kept, also what TellBlockDamage holds back until the spectra are numbered:
/// for a reading that ends before they are.
void TellHeldBlockDamage(Tarnex::CTarnex& container);

/// To be called from a handler of `e`, raised while the block `search` names was read: a damaged
/// header or payload fails naming that block as its directory entry names it, its offset and
/// whether its checksum matches (a COMRAGvlException 6); anything else is raised again.
[[noreturn]] void FailUnreadableBlockOf(Tarnex::CTarnex& container, const Tarnex::CSearchOptions& search,
                                        const char* name, const Tarnex::CKPSException& e);

/// Tells the conversion (OMRA::ReportDamage), once per container, which checksum above the
/// blocks does not match: a session's, or the file's; and bytes behind the file checksum that
/// begin no session, which are not read. The analysis is read all the same.
void TellChecksumDamage(Tarnex::CTarnex& container);

/// Where and why the container's session walk stopped short of the file checksum, as a failure
/// or warning names it: "cut short: the file ends at 0x7f4 in session 2 at 0x5d6", "session 2 at
/// 0x5d6: session header damaged: magic 0xef000bfa instead of 0xee000bfa; the sessions from
/// there on cannot be read", "session 1 at 0x12 is still being written: the file ends at 0xd2a
/// behind its last whole block, and no file checksum follows yet". Empty when every session was
/// walked.
std::string WalkStopText(const Tarnex::CTarnex& container);

/// Whether the sessions held have a data block of spectrum `number` (key 3) of `kind` (line or
/// profile data), in the analysis-data block or the older one. Exact look-ups only; nothing is
/// read.
bool HasSpectrumData(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2, uint32_t number, uint32_t kind,
                     uint32_t moduleId);

/// The numbers of the spectra that have a data block (line or profile data, in the
/// analysis-data block keyed (`k1`, `k2`, number, kind, `moduleId`) or the older one keyed
/// (`moduleId`, number)) in the sessions held, hidden blocks included. Nothing is read.
std::set<uint32_t> SpectrumNumbersWithData(Tarnex::CTarnex& container, uint32_t k1, uint32_t k2,
                                           uint32_t moduleId);

/// Reads the one analysis record of the container: none is the translation of CKPSException
/// 0xC4000038, several of 0xC4000039; the record's own errors as ParseKloRecord raises them.
/// Returns where the record was read from: its keys find every analysis-data block, so a failure
/// to find one can say whether the record itself is damaged.
KloRecordOrigin ReadAnalysisDataEntry(Tarnex::CTarnex& container, CAnalysisDataEntry& entry);

// The records the analysis record points to. Each must exist once: none is the translation of
// CKPSException 0xC4000038, several of 0xC4000039 (their searches hold wildcards), naming the
// record searched; the record's own errors as ParseKloRecord raises them.

/// The method record keyed (methodKey1, methodKey2, any, any, null).
void ReadMethodDataEntry(Tarnex::CTarnex& container, uint32_t methodKey1, uint32_t methodKey2,
                         CMethodDataEntry& entry);
/// The instrument record keyed (instrumentKey1, instrumentKey2, any, any, null).
void ReadInstrumentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                             CInstrumentDataEntry& entry);
/// The component record of the instrument: the one block keyed (instrumentKey1, instrumentKey2,
/// any, any, any) when there is exactly one, otherwise the one keyed with key 4 = 1000.
void ReadComponentDataEntry(Tarnex::CTarnex& container, uint32_t instrumentKey1, uint32_t instrumentKey2,
                            CComponentDataEntry& entry);
/// The sample record keyed (sampleKey1, sampleKey2, any, any, any).
void ReadSampleDataEntry(Tarnex::CTarnex& container, uint32_t sampleKey1, uint32_t sampleKey2,
                         CSampleDataEntry& entry);
/// The four texts of the registration record keyed (any, any, any, registrationKey1,
/// registrationKey2).
void ReadRegistrationEntry(Tarnex::CTarnex& container, uint32_t registrationKey1, uint32_t registrationKey2,
                           std::string& text1, std::string& text2, std::string& text3, std::string& text4);
/// Every user record of block type `type`, in search order; none is an empty array.
std::vector<CUserEntry> ReadUserEntries(Tarnex::CTarnex& container, Tarnex::eDataBlockType type);

}  // namespace KLO
}  // namespace OMRA
}  // namespace QORV
