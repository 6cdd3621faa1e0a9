// Filled data-access records shared by the record tests: every stored item set, so a round trip
// or a truncation covers each field of the stored form.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "omra/src/omrageneric/spectrum_type_key.h"

namespace lumivane {
namespace test {

/// An MS/MS node whose scalar values count up from `base`.
inline QORV::OMRA::EnhancedMSMSDataNode MakeMsmsNode(int32_t base) {
    QORV::OMRA::EnhancedMSMSDataNode node;
    node.value1 = base;
    node.array1 = {1.5f, 2.5f};
    node.value2 = base + 1;
    node.value3 = base + 2;
    node.array3 = {-0.25f};
    return node;
}

/// An MS/MS tree with a value, both pairs, two nodes and a pair list.
inline QORV::OMRA::EnhancedMSMSData MakeMsmsTree() {
    QORV::OMRA::EnhancedMSMSData data;
    data.SetValue(7);
    data.SetFirstPair({1, 2});
    data.SetSecondPair({3, 4});
    data.SetNodes({MakeMsmsNode(10), MakeMsmsNode(20)});
    data.SetPairList({{5, 6}, {7, 8}, {9, 10}});
    return data;
}

/// Calibration information with every stored item set (the transformator and the attached object
/// are not part of the stored form and are left unset).
inline std::shared_ptr<QORV::OMRA::ICalibrationInformationCommon> MakeFilledCalibrationInformation() {
    auto info = QORV::OMRA::CreateCalibrationInformationCommon();
    info->SetTextItem1("one");
    info->SetTextItem2("");
    info->SetTextItem3("three");
    info->SetIntegerItem1(-7);
    info->SetIntegerItem2(123456);
    info->SetTextItem4("four");
    info->SetTextItem5("five");
    info->SetRealItem1(1.25);
    info->SetRealItem3(-3.5e-7);
    info->SetTextItem6("six");
    info->SetTextItem7("seven");
    info->SetTextItem8("eight");
    info->SetGuidItem1(QORV::GVL::GENERIC::CGuid("00112233-4455-6677-8899-aabbccddeeff"));
    info->SetGuidItem2(QORV::GVL::GENERIC::CGuid("ffeeddcc-bbaa-9988-7766-554433221100"));
    info->SetSpectrumTypeKey(QORV::OMRA::SpectrumTypeKey(1, 254, 2, 3));
    info->SetRealArray1({1.0, 2.0});
    info->SetRealArray3({});
    info->SetTextArray({"a", "", "bc"});
    info->SetRealArray6({-1.5});
    return info;
}

}  // namespace test
}  // namespace lumivane
