#pragma once
// The registries into which the back ends and the calibration layer put their openers,
// writer creators and serialization factories while the program loads.
//
// Each process-wide registry is a function-local static built on first use, so a static
// initialiser of any unit may register into it. Registration happens only while the static
// initialisers run; afterwards the registries are only read, without locks. In every map the
// first registration of an id wins and later ones are ignored.
//
// The registry classes can also be built on their own (tests do), apart from the process-wide
// ones.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "omra/src/omradef/data_format_id.h"
#include "omra/src/omradef/omra_forward.h"
#include "omra/src/omradef/read_interfaces.h"

namespace QORV {
namespace OMRA {

class ReadFactoryRegistry {
public:
    /// Takes the analysis path as given to Open.
    using AcquiredDataOpener =
        std::function<std::shared_ptr<const READ::IAcquiredData>(const std::string& path)>;
    using ProcessedDataOpener =
        std::function<std::shared_ptr<const READ::IProcessedData>(const std::string& path)>;

    /// False when the id already had an opener (which stays).
    bool RegisterAcquiredDataOpener(AcquiredDataOpener opener, DataFormatId id);
    bool RegisterProcessedDataOpener(ProcessedDataOpener opener, DataFormatId id);

    /// True when the id is present; `opener` then receives the stored function (which may be
    /// empty).
    bool FindAcquiredDataOpener(AcquiredDataOpener& opener, DataFormatId id) const;
    bool FindProcessedDataOpener(ProcessedDataOpener& opener, DataFormatId id) const;

private:
    std::map<DataFormatId, AcquiredDataOpener> m_acquiredDataOpeners;
    std::map<DataFormatId, ProcessedDataOpener> m_processedDataOpeners;
};

ReadFactoryRegistry& GetReadFactoryRegistry();

/// Writer creators. Nothing in the system looks them up; the writer back ends register theirs
/// so that every back end shares one way in.
class WriteFactoryRegistry {
public:
    /// Output path and two further arguments (the KVF writer's; creators that take the path
    /// only ignore them).
    using AcquiredDataCreator = std::function<std::shared_ptr<WRITE::IAcquiredData>(
        const std::string& path, int32_t first, int32_t second)>;
    using ProcessedDataCreator =
        std::function<std::shared_ptr<WRITE::IProcessedData>(const std::string& path)>;

    bool RegisterAcquiredDataCreator(AcquiredDataCreator creator, DataFormatId id);
    bool RegisterProcessedDataCreator(ProcessedDataCreator creator, DataFormatId id);

    bool FindAcquiredDataCreator(AcquiredDataCreator& creator, DataFormatId id) const;
    bool FindProcessedDataCreator(ProcessedDataCreator& creator, DataFormatId id) const;

private:
    std::map<DataFormatId, AcquiredDataCreator> m_acquiredDataCreators;
    std::map<DataFormatId, ProcessedDataCreator> m_processedDataCreators;
};

WriteFactoryRegistry& GetWriteFactoryRegistry();

/// The two factories through which stored calibrations become transformators and back.
class TransformatorSerializationRegistry {
public:
    using SerializationFactoryPtr =
        std::shared_ptr<qorv::calibration::ICalibrationTransformatorFactorySerialization>;
    using CompatibilityFactoryPtr = std::shared_ptr<qorv::calibration::ICalibrationTransformatorFactory>;

    /// An empty pointer raises COMRAFactoryException 54 "invalid factory for transformator
    /// serialization"; a second factory is ignored (the first stays). False when ignored.
    bool RegisterSerializationFactory(const SerializationFactoryPtr& factory);
    /// An empty pointer raises COMRAFactoryException 54 "invalid compatibility factory for
    /// transformator serialization"; a second factory is ignored.
    bool RegisterCompatibilityFactory(const CompatibilityFactoryPtr& factory);

    /// The stored factory; none yet raises COMRAFactoryException 1 "Factory for calibration
    /// serialization is not registered".
    SerializationFactoryPtr GetSerializationFactory() const;
    CompatibilityFactoryPtr GetCompatibilityFactory() const;

private:
    SerializationFactoryPtr m_serializationFactory;
    CompatibilityFactoryPtr m_compatibilityFactory;
};

TransformatorSerializationRegistry& GetTransformatorSerializationRegistry();

/// The process-wide registry's operations of the same names.
void RegisterTransformatorSerializationFactory(
    const TransformatorSerializationRegistry::SerializationFactoryPtr& factory);
void RegisterCompatibilityTransformatorSerializationFactory(
    const TransformatorSerializationRegistry::CompatibilityFactoryPtr& factory);
TransformatorSerializationRegistry::SerializationFactoryPtr GetTransformatorSerializationFactory();
TransformatorSerializationRegistry::CompatibilityFactoryPtr
GetCompatibilityTransformatorSerializationFactory();

}  // namespace OMRA
}  // namespace QORV
