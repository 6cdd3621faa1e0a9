/*
 * Checks the writer interfaces and the flush device with fake back ends in place of real writers.
 * Control runs in two steps: an object's Accept passes a writer object to the device's Visit, and
 * the device's answer comes back as a status code. The fakes record which overload a call reached,
 * so the tests can show that each typed setter and each AddSpectrum form has a slot of its own.
 * Calls are made through the interface pointers, as a user of a back end would make them.
 */
#include "omra/src/omradef/write_interfaces.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "omra/src/omrageneric/flush_device.h"

// The visited classes belong to the writer back ends, which this test does not build on; the
// flush device's header only declares them. Each visit receives a fake instead: a block of zero
// bytes seen through a reference to the declared class, which the device's default visits never
// read. The test can then see that no visit changed it, and no class of a writer's name is defined
// here, so the real writers can be linked beside this test.
namespace lumivane {
namespace test {
// The block is non-const and starts as zeros, so a visit that writes a non-zero value into it
// shows up in Untouched().
struct FakeWriterObject {
    unsigned char bytes[32] = {};
    bool Untouched() const {
        for (const unsigned char b : bytes) {
            if (b != 0) return false;
        }
        return true;
    }
};
}  // namespace test
}  // namespace lumivane

using namespace QORV::OMRA;
using WRITE::CGuid;
using WRITE::FlushDevice;

namespace {

// The three answers are compared as exact values throughout: the work was done, there was nothing
// to do, or the operation is not offered. They come from READ, so reading and writing share one
// set of codes.
constexpr int32_t kDone = READ::kDelivered;
constexpr int32_t kNothing = READ::kNoValue;
constexpr int32_t kNotProvided = READ::kNotProvided;

// Every interface is deleted through its own pointer by the shared pointers that hold it.
template <class... I>
constexpr bool AllAbstractWithVirtualDestructor() {
    // The fold joins the conditions with &&, so a single interface that fails either of them makes
    // the whole result false.
    return ((std::is_abstract_v<I> && std::has_virtual_destructor_v<I>)&&...);
}
// Checked while compiling: an interface that loses its virtual destructor stops the build instead
// of failing a test at run time.
static_assert(
    AllAbstractWithVirtualDestructor<
        WRITE::IParameterDefinitionCollection, WRITE::IParameterValueCollection, WRITE::IAcquiredData,
        WRITE::IAcquiredDataMetaInfo, WRITE::ISegment, WRITE::IMSSpectrumParameter, WRITE::IMSSpectrumData,
        WRITE::IMSSpectrumRawData, WRITE::IMSSpectrumReducedData, WRITE::IProcessedData,
        WRITE::IProcessedDataMetaInfo, WRITE::IMSProcSpectrumProfileData, WRITE::IMSPeakList>());
// The device is the opposite case. It must not be abstract, so that a subclass can override just
// the visits it cares about, or none at all.
static_assert(!std::is_abstract_v<FlushDevice> && std::has_virtual_destructor_v<FlushDevice>);

// One fake for each visited class for the whole test program.
template <class Declared>
lumivane::test::FakeWriterObject& FakeOf() {
    // A static inside a function template exists once for each type argument, so StandIn and
    // StandInUntouched look at the same block when they name the same class.
    static lumivane::test::FakeWriterObject object;
    return object;
}

// The fake of `Declared`, handed out read-only as the class the visit takes.
template <class Declared>
const Declared& StandIn() {
    // The class is only declared here, so no object of it can be made and no ordinary conversion
    // exists. The visits overridden in this test leave their argument unnamed and so cannot read
    // through the reference.
    return reinterpret_cast<const Declared&>(FakeOf<Declared>());
}

// This list has to name the same classes as VisitAll; a class visited there but left out here
// would go unchecked.
bool StandInUntouched() {
    return FakeOf<VOXEN::CVoxenWritePeakList>().Untouched() &&
           FakeOf<VOXEN::CVoxenWriteSpectrumData>().Untouched() &&
           FakeOf<VOXEN::CVoxenWriteSpectrumParameter>().Untouched() &&
           FakeOf<KVF::CKvfWriteSpectrumLineData>().Untouched() &&
           FakeOf<KVF::CKvfWriteSpectrumRawData>().Untouched() &&
           FakeOf<KVF::CKvfWriteSpectrumParameter>().Untouched() &&
           FakeOf<KVF::CKvfWriteSegment>().Untouched() && FakeOf<KVF::CKvfWriteAcqDataMetaInfo>().Untouched();
}

// Hands every kind of object to the device through the base class, in slot order; true from
// the peak-list visit counts as 1 in the result.
int VisitAll(FlushDevice& device) {
    int written = device.Visit(StandIn<VOXEN::CVoxenWritePeakList>()) ? 1 : 0;
    device.Visit(StandIn<VOXEN::CVoxenWriteSpectrumData>());
    device.Visit(StandIn<VOXEN::CVoxenWriteSpectrumParameter>());
    device.Visit(StandIn<KVF::CKvfWriteSpectrumLineData>());
    device.Visit(StandIn<KVF::CKvfWriteSpectrumRawData>());
    device.Visit(StandIn<KVF::CKvfWriteSpectrumParameter>());
    device.Visit(StandIn<KVF::CKvfWriteSegment>());
    device.Visit(StandIn<KVF::CKvfWriteAcqDataMetaInfo>());
    return written;
}

// Overrides nothing, so every visit ends in the default of FlushDevice.
class SilentDevice : public FlushDevice {};

// Overrides two visits, one of each writer, and records what reaches them.
class PartialDevice : public FlushDevice {
public:
    using FlushDevice::Visit;
    void Visit(const VOXEN::CVoxenWriteSpectrumData&) override { seen.push_back("voxen data"); }
    void Visit(const KVF::CKvfWriteSegment&) override { seen.push_back("kvf segment"); }
    std::vector<std::string> seen;
};

// Accepts peak lists and leaves the other visits at their defaults. The using-declaration is
// needed because a Visit declared here would otherwise hide the inherited overloads on objects of
// this type.
class PeakListWritingDevice : public FlushDevice {
public:
    using FlushDevice::Visit;
    bool Visit(const VOXEN::CVoxenWritePeakList&) override { return true; }
};

TEST(FlushDeviceTest, DeviceWithoutOverridesIgnoresEveryObject) {
    SilentDevice device;
    EXPECT_EQ(VisitAll(device), 0);
    EXPECT_TRUE(StandInUntouched());

    // A copy (writers hold their device by value) behaves the same.
    SilentDevice copy(device);
    EXPECT_EQ(VisitAll(copy), 0);
}

TEST(FlushDeviceTest, OnlyOverriddenVisitsReachTheDevice) {
    PartialDevice device;
    EXPECT_EQ(VisitAll(device), 0);
    // The entries follow the order of VisitAll, which passes the Voxen data before the Kvf
    // segment. Visits without an override leave no entry.
    EXPECT_EQ(device.seen, (std::vector<std::string>{"voxen data", "kvf segment"}));
    EXPECT_TRUE(StandInUntouched());
}

// A peak list in the manner of the Voxen writer's: its Accept reports whether the device
// wrote it.
class FakePeakList : public WRITE::IMSPeakList {
public:
    // A setter this list does not offer says so instead of reporting success, which lets a caller
    // tell a dropped value from a stored one.
    int32_t SetCreator(const std::string&) override { return kNotProvided; }
    int32_t SetDateTime(const std::string&) override { return kNotProvided; }
    int32_t SetNumberOfSummedSpectra(int32_t) override { return kNotProvided; }
    int32_t SetSpectrumID(const std::string&) override { return kNotProvided; }
    int32_t SetParentMass(double) override { return kNotProvided; }
    int32_t SetParentCharge(int32_t) override { return kNotProvided; }
    int32_t SetFragmentAllFlag(int32_t) override { return kNotProvided; }
    int32_t SetFragmentNonFlag(int32_t) override { return kNotProvided; }
    int32_t SetAllPeaks(const std::vector<std::map<std::string, double>>& peaks) override {
        // No peaks is not an error: an empty list gives kNothing and any other gives kDone.
        return peaks.empty() ? kNothing : kDone;
    }
    int32_t Accept(FlushDevice& device) override {
        return device.Visit(StandIn<VOXEN::CVoxenWritePeakList>()) ? kDone : kNothing;
    }
};

TEST(FlushDeviceTest, PeakListLearnsWhetherTheDeviceWroteIt) {
    FakePeakList peakList;
    SilentDevice silent;
    PeakListWritingDevice writing;
    // The same list goes to two devices, so the difference between the answers can only come from
    // the device's visit.
    EXPECT_EQ(peakList.Accept(silent), kNothing);
    EXPECT_EQ(peakList.Accept(writing), kDone);
}

// Spectrum parameters that record which typed setter a call reached (0 to 5 in slot order).
class FakeSpectrumParameter : public WRITE::IMSSpectrumParameter {
public:
    // -1 lies outside the slots 0 to 5, so a call that reached no setter cannot pass for slot 0.
    int lastValueType = -1;

    // The overloads differ only in the type paired with the number. The slot given to Record
    // follows the order of declaration, and the test below lists its calls in the same order.
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<std::string>>>& v) override {
        return Record(0, v.empty());
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<double>>>& v) override {
        return Record(1, v.empty());
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& v) override {
        return Record(2, v.empty());
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, std::string>>& v) override {
        return Record(3, v.empty());
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, double>>& v) override {
        return Record(4, v.empty());
    }
    int32_t SetParameterValues(const std::vector<std::pair<int32_t, int32_t>>& v) override {
        return Record(5, v.empty());
    }
    int32_t SetSpectrumGuid(const CGuid&) override { return kNotProvided; }
    int32_t SetCalibrationTransformator(const WRITE::CalibrationTransformatorPtr&) override {
        return kNotProvided;
    }
    int32_t SetDoubleList(const std::vector<double>&, double) override { return kNotProvided; }
    int32_t SetTimeStamp(double) override { return kNotProvided; }
    int32_t SetKeyCode0(int32_t) override { return kNotProvided; }
    int32_t SetKeyCode2(int32_t) override { return kNotProvided; }
    int32_t SetKeyCode1(int32_t) override { return kNotProvided; }
    int32_t SetReservedPairA(int32_t, int32_t) override { return kNotProvided; }
    int32_t SetReservedPairB(int32_t, int32_t) override { return kNotProvided; }
    int32_t SetReservedPairC(int32_t, int32_t) override { return kNotProvided; }
    int32_t Accept(FlushDevice&) override { return kNotProvided; }

private:
    // The slot is noted even for an empty list, so which overload was reached and whether it had
    // values can be checked separately.
    int32_t Record(int type, bool empty) {
        lastValueType = type;
        return empty ? kNothing : kDone;
    }
};

TEST(WriteInterfacesTest, EachParameterValueTypeReachesItsOwnSetter) {
    FakeSpectrumParameter fake;
    // Calling through the collection interface makes the compiler choose among the interface's
    // overloads, and each virtual call must then arrive in the matching override of the fake.
    WRITE::IParameterValueCollection& values = fake;
    using Setter = std::function<int32_t()>;
    // Every call spells out its vector type, because a bare braced list such as {{1, 3}} could fit
    // more than one overload.
    const std::vector<Setter> setters = {
        [&] {
            return values.SetParameterValues(
                std::vector<std::pair<int32_t, std::vector<std::string>>>{{1, {"a"}}});
        },
        [&] {
            return values.SetParameterValues(
                std::vector<std::pair<int32_t, std::vector<double>>>{{1, {2.5}}});
        },
        [&] {
            return values.SetParameterValues(std::vector<std::pair<int32_t, std::vector<int32_t>>>{{1, {3}}});
        },
        [&] {
            return values.SetParameterValues(std::vector<std::pair<int32_t, std::string>>{{1, "a"}});
        },
        [&] {
            return values.SetParameterValues(std::vector<std::pair<int32_t, double>>{{1, 2.5}});
        },
        [&] {
            return values.SetParameterValues(std::vector<std::pair<int32_t, int32_t>>{{1, 3}});
        },
    };
    // The index doubles as the expected slot, so the calls above must stay in slot order.
    for (std::size_t i = 0; i < setters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(setters[i](), kDone);
        EXPECT_EQ(fake.lastValueType, static_cast<int>(i));
    }
    // The overload is chosen by the vector's type, so an empty list still reaches a setter, which
    // answers kNothing.
    EXPECT_EQ(values.SetParameterValues(std::vector<std::pair<int32_t, double>>{}), kNothing);
}

// Accepts intensities in four element types and declines the rest. It stores nothing, as only the
// status codes matter here.
class FakeRawData : public WRITE::IMSSpectrumRawData {
public:
    int32_t SetIntensities(const std::vector<double>&) override { return kDone; }
    int32_t SetIntensities(const std::vector<float>&) override { return kDone; }
    int32_t SetIntensities(const std::vector<uint32_t>&) override { return kDone; }
    int32_t SetIntensities(const std::vector<int32_t>&) override { return kDone; }
    int32_t SetDataFloat(double) override { return kNotProvided; }
    int32_t SetIntensityRange(const double&, const double&) override { return kNotProvided; }
    int32_t SetDataInt(int32_t) override { return kNotProvided; }
    int32_t Accept(FlushDevice&) override { return kNotProvided; }
};

// Every pure virtual function needs a body before an object can be made, even though all of them
// decline. FakeAcquiredWriter does not hand this class out; the test makes one itself to call the
// AddSpectrum forms that take reduced data.
class FakeReducedData : public WRITE::IMSSpectrumReducedData {
public:
    int32_t SetDataInt(int32_t) override { return kNotProvided; }
    int32_t SetDataFloat(double) override { return kNotProvided; }
    int32_t SetRange(double, double) override { return kNotProvided; }
    int32_t SetSecondRange(double, double) override { return kNotProvided; }
    int32_t SetColumn2(const std::vector<double>&) override { return kNotProvided; }
    int32_t SetColumn1(const std::vector<double>&) override { return kNotProvided; }
    int32_t SetColumn3(const std::vector<double>&) override { return kNotProvided; }
    int32_t SetColumn4(const std::vector<double>&) override { return kNotProvided; }
    int32_t SetColumn5(const std::vector<double>&) override { return kNotProvided; }
    int32_t SetColumn6(const std::vector<double>&) override { return kNotProvided; }
    int32_t Accept(FlushDevice&) override { return kNotProvided; }
};

// A writer in the manner of the Voxen acquired-data writer: it is its own meta information,
// accepts parameter definitions, writes a spectrum only from parameters and profile data
// without a segment, and answers "not provided" to everything else. Each AddSpectrum records
// its form (0 to 5 in slot order).
class FakeAcquiredWriter : public WRITE::IAcquiredData,
                           public WRITE::IAcquiredDataMetaInfo,
                           public std::enable_shared_from_this<FakeAcquiredWriter> {
public:
    // A fixed value that differs from a default CGuid, so the test can tell whether an AddSpectrum
    // call filled in its output.
    static const CGuid& WrittenGuid() {
        static const CGuid guid("00112233-4455-6677-8899-aabbccddeeff");
        return guid;
    }
    int lastForm = -1;
    // Adds up over several calls instead of holding the size of the last one.
    std::size_t definitionCount = 0;

    // WRITE::IAcquiredData
    CGuid GetSecondaryGuid() override { return CGuid(); }
    int32_t QueryCapability(int32_t) override { return kNotProvided; }
    int32_t GetAnalysisGuid(CGuid&) override { return kNotProvided; }
    // Returns a second owner of this same object, so the meta information keeps the writer alive.
    // The writer must already be held by a shared pointer, otherwise shared_from_this throws; the
    // test uses make_shared for that reason.
    std::shared_ptr<WRITE::IAcquiredDataMetaInfo> CreateMetaInfo() override { return shared_from_this(); }
    int32_t SetMetaInfo(const std::shared_ptr<WRITE::IAcquiredDataMetaInfo>&) override { return kDone; }
    std::shared_ptr<WRITE::IMSSpectrumParameter> CreateSpectrumParameter() override {
        return std::make_shared<FakeSpectrumParameter>();
    }
    std::shared_ptr<WRITE::IMSSpectrumRawData> CreateSpectrumRawData() override {
        return std::make_shared<FakeRawData>();
    }
    // A creating function has no status to return, so a null pointer takes the place of "not
    // provided".
    std::shared_ptr<WRITE::IMSSpectrumReducedData> CreateSpectrumReducedData() override { return nullptr; }
    // The first three forms take a second guid and the last three do not. Within each group the
    // order is reduced data, raw data, then both, which gives the slots 0 to 5.
    int32_t AddSpectrum(CGuid&, const CGuid&, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>&) override {
        return Unsupported(0);
    }
    int32_t AddSpectrum(CGuid&, const CGuid&, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>&) override {
        return Unsupported(1);
    }
    int32_t AddSpectrum(CGuid&, const CGuid&, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>&,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>&) override {
        return Unsupported(2);
    }
    int32_t AddSpectrum(CGuid&, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>&) override {
        return Unsupported(3);
    }
    int32_t AddSpectrum(CGuid& spectrumGuid, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>&) override {
        // The only form that fills in the caller's guid. The others leave it alone, which the test
        // checks by comparing with a default one.
        lastForm = 4;
        spectrumGuid = WrittenGuid();
        return kDone;
    }
    int32_t AddSpectrum(CGuid&, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSSpectrumRawData>&,
                        const std::shared_ptr<WRITE::IMSSpectrumReducedData>&) override {
        return Unsupported(5);
    }
    std::shared_ptr<WRITE::ISegment> CreateSegment() override { return nullptr; }
    int32_t AddSegment(CGuid&, const std::shared_ptr<WRITE::ISegment>&) override { return kNotProvided; }
    int32_t Flush() override { return kNotProvided; }

    // WRITE::IAcquiredDataMetaInfo
    int32_t SetParameterDefinitionCollection(const WRITE::ParameterDefinitionMap& definitions) override {
        definitionCount += definitions.size();
        return kDone;
    }
    int32_t SetAnalysisPath(const std::string&) override { return kNotProvided; }
    int32_t SetOperator(const std::string&) override { return kNotProvided; }
    int32_t SetAcquisitionDateTime(const std::string&) override { return kNotProvided; }
    int32_t SetAcquisitionDateTimeNow() override { return kNotProvided; }
    int32_t SetDescriptionNumbers(int32_t, int32_t, int32_t, int32_t) override { return kNotProvided; }
    int32_t SetDescriptionText2(const std::string&) override { return kNotProvided; }
    int32_t SetDescriptionText7(const std::string&) override { return kNotProvided; }
    int32_t SetMetaInfoNumber(int32_t) override { return kNotProvided; }
    int32_t SetDescriptionText4(const std::string&) override { return kNotProvided; }
    int32_t SetDescriptionText5(const std::string&) override { return kNotProvided; }
    int32_t SetAcquisitionMethod(const std::string&) override { return kNotProvided; }
    int32_t SetDescriptionText9(const std::string&) override { return kNotProvided; }
    int32_t SetDescriptionText10(const std::string&) override { return kNotProvided; }
    int32_t SetIonSourceType(int32_t) override { return kNotProvided; }
    int32_t AddAnonymousData(const std::shared_ptr<const ISerializableData>&) override {
        return kNotProvided;
    }
    int32_t Accept(FlushDevice&) override { return kNotProvided; }

private:
    // The declined forms all give the same answer, so the slot is noted first to show which of
    // them was reached.
    int32_t Unsupported(int form) {
        lastForm = form;
        return kNotProvided;
    }
};

TEST(WriteInterfacesTest, BackEndAnswersNotProvidedToOperationsItDoesNotSupport) {
    // The concrete pointer is kept for reading lastForm and definitionCount, while the calls go
    // through the interface pointer. Both own the same object.
    const auto writerObject = std::make_shared<FakeAcquiredWriter>();
    const std::shared_ptr<WRITE::IAcquiredData> writer = writerObject;
    const std::shared_ptr<WRITE::IAcquiredDataMetaInfo> metaInfo = writer->CreateMetaInfo();
    // Stops the test here, since the pointer is dereferenced in the calls below.
    ASSERT_NE(metaInfo, nullptr);
    const auto parameter = writer->CreateSpectrumParameter();
    const auto raw = writer->CreateSpectrumRawData();
    const std::shared_ptr<WRITE::IMSSpectrumReducedData> reduced = std::make_shared<FakeReducedData>();
    ASSERT_NE(parameter, nullptr);
    ASSERT_NE(raw, nullptr);
    // Both kinds the writer does not support come back as null, so a caller has to check before
    // using the result.
    EXPECT_EQ(writer->CreateSpectrumReducedData(), nullptr);
    EXPECT_EQ(writer->CreateSegment(), nullptr);

    CGuid out;
    const CGuid segment;
    SilentDevice device;
    struct Case {
        const char* name;
        std::function<int32_t()> call;
    };
    // The calls are stored and run later in the loop. They capture by reference, which holds
    // because they are used only while this test's locals are alive.
    const std::vector<Case> unsupported = {
        {"QueryCapability", [&] { return writer->QueryCapability(7); }},
        {"GetAnalysisGuid", [&] { return writer->GetAnalysisGuid(out); }},
        {"AddSegment", [&] { return writer->AddSegment(out, nullptr); }},
        {"Flush", [&] { return writer->Flush(); }},
        {"SetOperator", [&] { return metaInfo->SetOperator("someone"); }},
        {"SetDescriptionNumbers", [&] { return metaInfo->SetDescriptionNumbers(1, 2, 3, 4); }},
        {"SetIonSourceType", [&] { return metaInfo->SetIonSourceType(3); }},
        {"AddAnonymousData", [&] { return metaInfo->AddAnonymousData(nullptr); }},
        {"meta information Accept", [&] { return metaInfo->Accept(device); }},
        {"SetSpectrumGuid", [&] { return parameter->SetSpectrumGuid(CGuid::Create()); }},
        {"SetKeyCode1", [&] { return parameter->SetKeyCode1(2); }},
        {"SetDataInt", [&] { return raw->SetDataInt(1); }},
        {"SetColumn1",
         [&] {
             return reduced->SetColumn1({100.0, 200.0});
         }},
    };
    // The name is added to the message because every row expects the same status and the value
    // alone would not show which call failed.
    for (const Case& c : unsupported) {
        EXPECT_EQ(c.call(), kNotProvided) << c.name;
    }

    // The six AddSpectrum forms each reach their own slot; only the supported one writes.
    const std::vector<std::function<int32_t()>> addSpectrum = {
        [&] { return writer->AddSpectrum(out, segment, parameter, reduced); },
        [&] { return writer->AddSpectrum(out, segment, parameter, raw); },
        [&] { return writer->AddSpectrum(out, segment, parameter, raw, reduced); },
        [&] { return writer->AddSpectrum(out, parameter, reduced); },
        [&] { return writer->AddSpectrum(out, parameter, raw); },
        [&] { return writer->AddSpectrum(out, parameter, raw, reduced); },
    };
    for (std::size_t form = 0; form < addSpectrum.size(); ++form) {
        SCOPED_TRACE(form);
        // Reset before each call; otherwise the guid written by form 4 would still be there when
        // form 5 is checked for leaving it alone.
        out = CGuid();
        // Form 4, parameters and raw data without a second guid, is the one that writes; the other
        // five must decline.
        EXPECT_EQ(addSpectrum[form](), form == 4 ? kDone : kNotProvided);
        EXPECT_EQ(writerObject->lastForm, static_cast<int>(form));
        EXPECT_EQ(out, form == 4 ? FakeAcquiredWriter::WrittenGuid() : CGuid());
    }

    // The fake only counts the definitions, so null values will do: two entries take the count
    // from 0 to 2.
    EXPECT_EQ(metaInfo->SetParameterDefinitionCollection({{1, nullptr}, {2, nullptr}}), kDone);
    EXPECT_EQ(writerObject->definitionCount, 2u);
}

// Processed data that is its own meta information, as the Voxen processed-data writer is.
class FakeProcessedWriter : public WRITE::IProcessedData,
                            public WRITE::IProcessedDataMetaInfo,
                            public std::enable_shared_from_this<FakeProcessedWriter> {
public:
    CGuid GetSecondaryGuid() override { return CGuid(); }
    int32_t QueryCapability(int32_t) override { return kNotProvided; }
    // Answers kNothing where FakeAcquiredWriter answers kNotProvided, so the two fakes together
    // use both ways of giving no result.
    int32_t GetAnalysisGuid(CGuid&) override { return kNothing; }
    // As in the acquired-data fake, this shares ownership of the writer itself and needs it to be
    // held by a shared pointer.
    std::shared_ptr<WRITE::IProcessedDataMetaInfo> CreateMetaInfo() override { return shared_from_this(); }
    int32_t SetMetaInfo(const std::shared_ptr<WRITE::IProcessedDataMetaInfo>&) override { return kDone; }
    std::shared_ptr<WRITE::IMSSpectrumParameter> CreateSpectrumParameter() override { return nullptr; }
    std::shared_ptr<WRITE::IMSProcSpectrumProfileData> CreateSpectrumProfileData() override {
        return nullptr;
    }
    // Each call makes a new list, so lists from the same writer share no state.
    std::shared_ptr<WRITE::IMSPeakList> CreatePeakList() override { return std::make_shared<FakePeakList>(); }
    int32_t AddSpectrum(CGuid&, const std::shared_ptr<WRITE::IMSSpectrumParameter>&,
                        const std::shared_ptr<WRITE::IMSProcSpectrumProfileData>&) override {
        return kNotProvided;
    }
    int32_t AddPeakList(CGuid&, const std::shared_ptr<WRITE::IMSPeakList>& peakList, const CGuid&) override {
        // The check comes first because the list is dereferenced next. A real list is passed to
        // the writer's own device, and the status from Accept is returned unchanged.
        return peakList ? peakList->Accept(device) : kNothing;
    }
    int32_t SetGuidPair(const CGuid&, const CGuid&) override { return kNotProvided; }
    int32_t SetAnalysisGuid(const CGuid&) override { return kNotProvided; }
    int32_t Flush() override { return kNotProvided; }

    int32_t SetParameterDefinitionCollection(const WRITE::ParameterDefinitionMap&) override { return kDone; }
    // The descriptive setters accept the call but have nothing to do with the value, so a caller
    // must not take kNothing for a failure to support them.
    int32_t SetOperator(const std::string&) override { return kNothing; }
    int32_t SetAcquisitionDateTime(const std::string&) override { return kNothing; }
    int32_t SetAcquisitionDateTimeNow() override { return kNothing; }
    int32_t SetAnalysisMethodPath(const std::string&) override { return kNothing; }
    int32_t Accept(FlushDevice&) override { return kNothing; }

    // Held by value, so it lives exactly as long as the writer. Because its peak-list visit
    // answers true, AddPeakList reports kDone.
    PeakListWritingDevice device;
};

TEST(WriteInterfacesTest, ProcessedWriterIsItsOwnMetaInformationAndWritesPeakListsThroughItsDevice) {
    const std::shared_ptr<WRITE::IProcessedData> writer = std::make_shared<FakeProcessedWriter>();
    const std::shared_ptr<WRITE::IProcessedDataMetaInfo> metaInfo = writer->CreateMetaInfo();
    ASSERT_NE(metaInfo, nullptr);
    EXPECT_EQ(metaInfo->SetParameterDefinitionCollection({}), kDone);
    EXPECT_EQ(metaInfo->SetOperator("someone"), kNothing);

    CGuid written;
    // The path runs from CreatePeakList through AddPeakList and Accept to the device's visit,
    // whose true becomes kDone. The fake leaves the guid argument alone, so only the status is
    // checked.
    EXPECT_EQ(writer->AddPeakList(written, writer->CreatePeakList(), CGuid()), kDone);
    // A null list never reaches the device: the writer answers kNothing itself.
    EXPECT_EQ(writer->AddPeakList(written, nullptr, CGuid()), kNothing);
    EXPECT_EQ(writer->SetGuidPair(CGuid(), CGuid()), kNotProvided);
    EXPECT_EQ(writer->Flush(), kNotProvided);
}

}  // namespace
