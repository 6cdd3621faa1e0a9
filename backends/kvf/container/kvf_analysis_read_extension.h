#pragma once
// The reader of extension.kvf: serialized objects that other software attached to an analysis,
// each in an anonymous data block of its own checksummed frame, tagged with its type GUID and a
// key naming the item it belongs to. The reader hands out the blocks of one type in file order;
// the KLO reader takes the enhanced MS/MS data of an analysis from here.
//
// The blocks' layout is in kvf_anonymous_data.h.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backends/kvf/container/acquisition_readable_file.h"
#include "backends/kvf/container/kvf_anonymous_data.h"

namespace QORV {
namespace OMRA {
namespace KVF {

/// Damage met reading the blocks of extension.kvf, for a caller that says what it costs.
struct AnonymousDataDamage {
    /// What is wrong and where ("extension.kvf: anonymous data block frame at 0x1f4: CRC
    /// mismatch: ...").
    std::string text;
    /// True: the block was skipped and the blocks behind it read; false: they are not read.
    bool skipped = false;
    /// How many of the blocks handed out lie before it in the file.
    std::size_t blocksBefore = 0;
};

namespace READ {
/// The extension file of an analysis.
class IAnalysisExtension {
public:
    /// True when extension.kvf exists but an acquisition holds it.
    virtual bool IsBeingAcquired() const = 0;
    /// The container GUID of the file's library header as text.
    virtual void GetContainerGuid(std::string& text) const = 0;
    /// From the first block on: `blocks` emptied, then filled with the blocks whose type GUID
    /// equals `typeGuid` (its text in either case), in file order. True when any was found.
    virtual bool GetAll(AnonymousDataList& blocks, const std::string& typeGuid) = 0;
    /// GetAll that hands the damage it meets to the caller, who tells it (OMRA::ReportDamage)
    /// with what it costs; the other operations tell damage themselves.
    virtual bool GetAll(AnonymousDataList& blocks, const std::string& typeGuid,
                        std::vector<AnonymousDataDamage>& damage) = 0;
    /// Continues after the last block read and appends the blocks of the type of `blocks`'
    /// first block, so blocks an acquisition appended meanwhile are picked up. False without
    /// reading when `blocks` is empty; otherwise whether `blocks` holds any.
    virtual bool ReadMore(AnonymousDataList& blocks) = 0;
    virtual ~IAnalysisExtension() = default;
};
}  // namespace READ

class CAnalysisReadExtensionImpl final : public READ::IAnalysisExtension {
public:
    /// Opens extension.kvf in `folder` (or `folder` itself when it names the file). The
    /// failures of CAcquisitionReadableFile::Open leave as its exceptions (missing file: 120).
    explicit CAnalysisReadExtensionImpl(const std::string& folder);
    CAnalysisReadExtensionImpl(const CAnalysisReadExtensionImpl&) = delete;
    CAnalysisReadExtensionImpl& operator=(const CAnalysisReadExtensionImpl&) = delete;

    bool IsBeingAcquired() const override;
    void GetContainerGuid(std::string& text) const override;
    bool GetAll(AnonymousDataList& blocks, const std::string& typeGuid) override;
    bool GetAll(AnonymousDataList& blocks, const std::string& typeGuid,
                std::vector<AnonymousDataDamage>& damage) override;
    bool ReadMore(AnonymousDataList& blocks) override;

private:
    // Appends the matching blocks from the file's position until the file ends or a frame is
    // absent, damaged or holds no anonymous data block.
    // Damage is told, or handed to `damage` when it is given.
    bool ReadMatching(AnonymousDataList& blocks, const std::string& typeGuid,
                      std::vector<AnonymousDataDamage>* damage = nullptr);

    CAcquisitionReadableFile m_file;
    // Where damage of the file was met; each is told once.
    std::set<uint64_t> m_toldDamage;
};

}  // namespace KVF
}  // namespace OMRA
}  // namespace QORV
