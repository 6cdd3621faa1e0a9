/*
 * Keeps the openers, creators and serialization factories that other units register, and hands
 * them out by data format id or, for the two calibration factories, from one slot each. The
 * map-based registries share two templates, one that inserts without replacing and one that looks
 * up without inserting. A missing map entry is reported as false, whereas a missing calibration
 * factory raises an exception. The free functions at the end forward to the process-wide
 * calibration registry.
 */
#include "omra/src/omrageneric/factory_registry.h"

#include <utility>

#include "omra/src/omrabase/omra_exception.h"

namespace QORV {
namespace OMRA {

namespace {

// Relies on std::map::emplace, which leaves an existing entry alone and reports through `second`
// whether it inserted. Registering id 16 twice returns true, then false, and the first function
// stays.
template <class Map, class Value>
bool InsertFirst(Map& map, DataFormatId id, Value&& value) {
    return map.emplace(id, std::forward<Value>(value)).second;
}

// On a miss `value` keeps what the caller had in it, so the result must be checked first. A hit
// copies the entry, which leaves the registry's own function in place.
template <class Map, class Value>
bool FindIn(const Map& map, DataFormatId id, Value& value) {
    const auto it = map.find(id);
    if (it == map.end()) return false;
    value = it->second;
    return true;
}

const char kNotRegistered[] = "Factory for calibration serialization is not registered";

}  // namespace

bool ReadFactoryRegistry::RegisterAcquiredDataOpener(AcquiredDataOpener opener, DataFormatId id) {
    return InsertFirst(m_acquiredDataOpeners, id, std::move(opener));
}

bool ReadFactoryRegistry::RegisterProcessedDataOpener(ProcessedDataOpener opener, DataFormatId id) {
    return InsertFirst(m_processedDataOpeners, id, std::move(opener));
}

bool ReadFactoryRegistry::FindAcquiredDataOpener(AcquiredDataOpener& opener, DataFormatId id) const {
    return FindIn(m_acquiredDataOpeners, id, opener);
}

bool ReadFactoryRegistry::FindProcessedDataOpener(ProcessedDataOpener& opener, DataFormatId id) const {
    return FindIn(m_processedDataOpeners, id, opener);
}

// The local static is constructed on the first call, so registration from another unit's static
// initialiser does not depend on the order in which units are initialised.
ReadFactoryRegistry& GetReadFactoryRegistry() {
    static ReadFactoryRegistry registry;
    return registry;
}

bool WriteFactoryRegistry::RegisterAcquiredDataCreator(AcquiredDataCreator creator, DataFormatId id) {
    return InsertFirst(m_acquiredDataCreators, id, std::move(creator));
}

bool WriteFactoryRegistry::RegisterProcessedDataCreator(ProcessedDataCreator creator, DataFormatId id) {
    return InsertFirst(m_processedDataCreators, id, std::move(creator));
}

bool WriteFactoryRegistry::FindAcquiredDataCreator(AcquiredDataCreator& creator, DataFormatId id) const {
    return FindIn(m_acquiredDataCreators, id, creator);
}

bool WriteFactoryRegistry::FindProcessedDataCreator(ProcessedDataCreator& creator, DataFormatId id) const {
    return FindIn(m_processedDataCreators, id, creator);
}

WriteFactoryRegistry& GetWriteFactoryRegistry() {
    static WriteFactoryRegistry registry;
    return registry;
}

bool TransformatorSerializationRegistry::RegisterSerializationFactory(
    const SerializationFactoryPtr& factory) {
    // Tested before the slot, so an empty pointer raises even when a factory is already
    // registered, and an empty slot can only mean that none was registered.
    if (!factory) {
        throw COMRAFactoryException(OmraError::InvalidFactory, __FILE__, __LINE__,
                                    "invalid factory for transformator serialization");
    }
    if (m_serializationFactory) return false;
    m_serializationFactory = factory;
    return true;
}

// Fills a slot of its own: registering one kind of factory neither blocks nor satisfies a request
// for the other.
bool TransformatorSerializationRegistry::RegisterCompatibilityFactory(
    const CompatibilityFactoryPtr& factory) {
    if (!factory) {
        throw COMRAFactoryException(OmraError::InvalidFactory, __FILE__, __LINE__,
                                    "invalid compatibility factory for transformator serialization");
    }
    if (m_compatibilityFactory) return false;
    m_compatibilityFactory = factory;
    return true;
}

// Returns a shared pointer by value, so the caller shares ownership of the factory with the
// registry.
TransformatorSerializationRegistry::SerializationFactoryPtr
TransformatorSerializationRegistry::GetSerializationFactory() const {
    if (!m_serializationFactory)
        throw COMRAFactoryException(OmraError::FactoryNotRegistered, __FILE__, __LINE__, kNotRegistered);
    return m_serializationFactory;
}

TransformatorSerializationRegistry::CompatibilityFactoryPtr
TransformatorSerializationRegistry::GetCompatibilityFactory() const {
    if (!m_compatibilityFactory)
        throw COMRAFactoryException(OmraError::FactoryNotRegistered, __FILE__, __LINE__, kNotRegistered);
    return m_compatibilityFactory;
}

TransformatorSerializationRegistry& GetTransformatorSerializationRegistry() {
    static TransformatorSerializationRegistry registry;
    return registry;
}

// Drops the bool result, so a caller cannot tell here that an earlier factory was kept. The
// exception for an empty pointer still passes through, and one that escapes a static initialiser
// ends the program.
void RegisterTransformatorSerializationFactory(
    const TransformatorSerializationRegistry::SerializationFactoryPtr& factory) {
    GetTransformatorSerializationRegistry().RegisterSerializationFactory(factory);
}

void RegisterCompatibilityTransformatorSerializationFactory(
    const TransformatorSerializationRegistry::CompatibilityFactoryPtr& factory) {
    GetTransformatorSerializationRegistry().RegisterCompatibilityFactory(factory);
}

TransformatorSerializationRegistry::SerializationFactoryPtr GetTransformatorSerializationFactory() {
    return GetTransformatorSerializationRegistry().GetSerializationFactory();
}

// Raises like the member it calls when no compatibility factory is present, even if the
// serialization factory is.
TransformatorSerializationRegistry::CompatibilityFactoryPtr
GetCompatibilityTransformatorSerializationFactory() {
    return GetTransformatorSerializationRegistry().GetCompatibilityFactory();
}

}  // namespace OMRA
}  // namespace QORV
