#pragma once
// Calibration information: what an analysis keeps for each kind of spectrum it calibrates. It
// holds the calibration transformator of that kind (in memory only), the spectrum type it
// applies to, and a fixed set of texts, numbers, identifiers and arrays that are stored and
// copied unchanged.
//
// Two kinds: the base kind (ICalibrationInformationBase, CalibrationInformationBaseImpl) and the
// common kind, which adds seven optional arrays (ICalibrationInformationCommon,
// CalibrationInformationCommonImpl). Analyses create the common kind; reading accepts both.
//
// Stored forms (GVL framing; counts 4 bytes, or 8 under StorageAlignment64):
//   base    "CalibrationInformationBaseImpl" 1.0; TextItem1..3; IntegerItem1, 2; TextItem4, 5;
//           optional RealItem1..3; TextItem6..8; GuidItem1, 2 (16 bytes each); optional
//           Polarity, ScanMode, AcquisitionMode, MSMSLevel
//   common  "CalibrationInformationCommonImpl" 1.0; the whole base form; optional RealArray1..3,
//           TextArray, RealArray4..6 (each "CArray", count, elements)
//   map     "CMap", count, then per entry in key order the SpectrumTypeKey and the information
// An optional value is the "Optional" tag, a presence byte 1 or 0 and, when present, the value.
// Writing and reading set OptionalTagged in the stream's FormatFlags and leave it set.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/gvl/src/generic/binary_stream.h"
#include "foundation/gvl/src/generic/guid.h"
#include "omra/src/omradef/omra_forward.h"
#include "omra/src/omrageneric/spectrum_type_key.h"

namespace QORV {
namespace OMRA {

class ICalibrationInformationBase {
public:
    using TransformatorPtr = std::shared_ptr<::qorv::calibration::ICalibrationTransformator>;
    /// The attached object's type is its owner's business.
    using AttachedObjectPtr = std::shared_ptr<void>;

    virtual ~ICalibrationInformationBase() = default;

    virtual bool HasCalibrationTransformator() const = 0;
    virtual TransformatorPtr GetCalibrationTransformator() const = 0;
    virtual void SetCalibrationTransformator(const TransformatorPtr& transformator) = 0;
    virtual std::string GetTextItem1() const = 0;
    virtual void SetTextItem1(const std::string& text) = 0;
    virtual std::string GetTextItem2() const = 0;
    virtual void SetTextItem2(const std::string& text) = 0;
    virtual std::string GetTextItem3() const = 0;
    virtual void SetTextItem3(const std::string& text) = 0;
    virtual int32_t GetIntegerItem1() const = 0;
    virtual void SetIntegerItem1(int32_t value) = 0;
    virtual int32_t GetIntegerItem2() const = 0;
    virtual void SetIntegerItem2(int32_t value) = 0;
    virtual std::string GetTextItem4() const = 0;
    virtual void SetTextItem4(const std::string& text) = 0;
    virtual std::string GetTextItem5() const = 0;
    virtual void SetTextItem5(const std::string& text) = 0;
    virtual bool HasRealItem1() const = 0;
    virtual double GetRealItem1() const = 0;
    virtual void SetRealItem1(double value) = 0;
    virtual bool HasRealItem2() const = 0;
    virtual double GetRealItem2() const = 0;
    virtual void SetRealItem2(double value) = 0;
    virtual bool HasRealItem3() const = 0;
    virtual double GetRealItem3() const = 0;
    virtual void SetRealItem3(double value) = 0;
    virtual std::string GetTextItem6() const = 0;
    virtual void SetTextItem6(const std::string& text) = 0;
    virtual std::string GetTextItem7() const = 0;
    virtual void SetTextItem7(const std::string& text) = 0;
    virtual std::string GetTextItem8() const = 0;
    virtual void SetTextItem8(const std::string& text) = 0;
    virtual GVL::GENERIC::CGuid GetGuidItem1() const = 0;
    virtual void SetGuidItem1(const GVL::GENERIC::CGuid& guid) = 0;
    virtual GVL::GENERIC::CGuid GetGuidItem2() const = 0;
    virtual void SetGuidItem2(const GVL::GENERIC::CGuid& guid) = 0;
    virtual bool HasPolarity() const = 0;
    virtual int32_t GetPolarity() const = 0;
    virtual void SetPolarity(int32_t code) = 0;
    virtual bool HasScanMode() const = 0;
    virtual int32_t GetScanMode() const = 0;
    virtual void SetScanMode(int32_t code) = 0;
    virtual bool HasAcquisitionMode() const = 0;
    virtual int32_t GetAcquisitionMode() const = 0;
    virtual void SetAcquisitionMode(int32_t code) = 0;
    virtual bool HasMSMSLevel() const = 0;
    virtual int32_t GetMSMSLevel() const = 0;
    virtual void SetMSMSLevel(int32_t level) = 0;
    virtual bool HasAttachedObject() const = 0;
    virtual AttachedObjectPtr GetAttachedObject() const = 0;
    virtual void SetAttachedObject(const AttachedObjectPtr& object) = 0;
    /// Sets the four spectrum-type items from the key's codes; a wildcard code (254, or 0 for
    /// the MS/MS level) makes its item unset.
    virtual void SetSpectrumTypeKey(const SpectrumTypeKey& key) = 0;
    /// The default key with each code replaced by its item when that item is set.
    virtual SpectrumTypeKey GetSpectrumTypeKey() const = 0;

protected:
    ICalibrationInformationBase() = default;
    ICalibrationInformationBase(const ICalibrationInformationBase&) = default;
    ICalibrationInformationBase& operator=(const ICalibrationInformationBase&) = default;
};

class ICalibrationInformationCommon : public virtual ICalibrationInformationBase {
public:
    virtual bool HasRealArray1() const = 0;
    virtual std::vector<double> GetRealArray1() const = 0;
    virtual void SetRealArray1(const std::vector<double>& values) = 0;
    virtual bool HasRealArray2() const = 0;
    virtual std::vector<double> GetRealArray2() const = 0;
    virtual void SetRealArray2(const std::vector<double>& values) = 0;
    virtual bool HasRealArray3() const = 0;
    virtual std::vector<double> GetRealArray3() const = 0;
    virtual void SetRealArray3(const std::vector<double>& values) = 0;
    virtual bool HasTextArray() const = 0;
    virtual std::vector<std::string> GetTextArray() const = 0;
    virtual void SetTextArray(const std::vector<std::string>& texts) = 0;
    virtual bool HasRealArray4() const = 0;
    virtual std::vector<double> GetRealArray4() const = 0;
    virtual void SetRealArray4(const std::vector<double>& values) = 0;
    virtual bool HasRealArray5() const = 0;
    virtual std::vector<double> GetRealArray5() const = 0;
    virtual void SetRealArray5(const std::vector<double>& values) = 0;
    virtual bool HasRealArray6() const = 0;
    virtual std::vector<double> GetRealArray6() const = 0;
    virtual void SetRealArray6(const std::vector<double>& values) = 0;

protected:
    ICalibrationInformationCommon() = default;
    ICalibrationInformationCommon(const ICalibrationInformationCommon&) = default;
    ICalibrationInformationCommon& operator=(const ICalibrationInformationCommon&) = default;
};

/// The base kind. A Get of an unset optional item returns 0.
class CalibrationInformationBaseImpl : public virtual ICalibrationInformationBase {
public:
    CalibrationInformationBaseImpl() = default;
    CalibrationInformationBaseImpl(const CalibrationInformationBaseImpl&) = default;
    CalibrationInformationBaseImpl& operator=(const CalibrationInformationBaseImpl&) = default;
    ~CalibrationInformationBaseImpl() override = default;

    /// Writes the stored form of this kind (sets OptionalTagged in `out`).
    virtual void Serialize(GVL::GENERIC::OBinaryBase& out) const;
    /// Reads the stored form of this kind (sets OptionalTagged in `in`): the magic must match
    /// (GVL code 25) and the version must be 1.0 (code 32). The stored items change only when
    /// the whole form was read; the two pointers are left as they are.
    virtual void Deserialize(GVL::GENERIC::IBinaryBase& in);

    bool HasCalibrationTransformator() const override { return static_cast<bool>(m_transformator); }
    TransformatorPtr GetCalibrationTransformator() const override { return m_transformator; }
    void SetCalibrationTransformator(const TransformatorPtr& transformator) override {
        m_transformator = transformator;
    }
    std::string GetTextItem1() const override { return m_items.text1; }
    void SetTextItem1(const std::string& text) override { m_items.text1 = text; }
    std::string GetTextItem2() const override { return m_items.text2; }
    void SetTextItem2(const std::string& text) override { m_items.text2 = text; }
    std::string GetTextItem3() const override { return m_items.text3; }
    void SetTextItem3(const std::string& text) override { m_items.text3 = text; }
    int32_t GetIntegerItem1() const override { return m_items.integer1; }
    void SetIntegerItem1(int32_t value) override { m_items.integer1 = value; }
    int32_t GetIntegerItem2() const override { return m_items.integer2; }
    void SetIntegerItem2(int32_t value) override { m_items.integer2 = value; }
    std::string GetTextItem4() const override { return m_items.text4; }
    void SetTextItem4(const std::string& text) override { m_items.text4 = text; }
    std::string GetTextItem5() const override { return m_items.text5; }
    void SetTextItem5(const std::string& text) override { m_items.text5 = text; }
    bool HasRealItem1() const override { return m_items.real1.has_value(); }
    double GetRealItem1() const override { return m_items.real1.value_or(0.0); }
    void SetRealItem1(double value) override { m_items.real1 = value; }
    bool HasRealItem2() const override { return m_items.real2.has_value(); }
    double GetRealItem2() const override { return m_items.real2.value_or(0.0); }
    void SetRealItem2(double value) override { m_items.real2 = value; }
    bool HasRealItem3() const override { return m_items.real3.has_value(); }
    double GetRealItem3() const override { return m_items.real3.value_or(0.0); }
    void SetRealItem3(double value) override { m_items.real3 = value; }
    std::string GetTextItem6() const override { return m_items.text6; }
    void SetTextItem6(const std::string& text) override { m_items.text6 = text; }
    std::string GetTextItem7() const override { return m_items.text7; }
    void SetTextItem7(const std::string& text) override { m_items.text7 = text; }
    std::string GetTextItem8() const override { return m_items.text8; }
    void SetTextItem8(const std::string& text) override { m_items.text8 = text; }
    GVL::GENERIC::CGuid GetGuidItem1() const override { return m_items.guid1; }
    void SetGuidItem1(const GVL::GENERIC::CGuid& guid) override { m_items.guid1 = guid; }
    GVL::GENERIC::CGuid GetGuidItem2() const override { return m_items.guid2; }
    void SetGuidItem2(const GVL::GENERIC::CGuid& guid) override { m_items.guid2 = guid; }
    bool HasPolarity() const override { return m_items.polarity.has_value(); }
    int32_t GetPolarity() const override { return m_items.polarity.value_or(0); }
    void SetPolarity(int32_t code) override { m_items.polarity = code; }
    bool HasScanMode() const override { return m_items.scanMode.has_value(); }
    int32_t GetScanMode() const override { return m_items.scanMode.value_or(0); }
    void SetScanMode(int32_t code) override { m_items.scanMode = code; }
    bool HasAcquisitionMode() const override { return m_items.acquisitionMode.has_value(); }
    int32_t GetAcquisitionMode() const override { return m_items.acquisitionMode.value_or(0); }
    void SetAcquisitionMode(int32_t code) override { m_items.acquisitionMode = code; }
    bool HasMSMSLevel() const override { return m_items.msmsLevel.has_value(); }
    int32_t GetMSMSLevel() const override { return m_items.msmsLevel.value_or(0); }
    void SetMSMSLevel(int32_t level) override { m_items.msmsLevel = level; }
    bool HasAttachedObject() const override { return static_cast<bool>(m_attachedObject); }
    AttachedObjectPtr GetAttachedObject() const override { return m_attachedObject; }
    void SetAttachedObject(const AttachedObjectPtr& object) override { m_attachedObject = object; }
    void SetSpectrumTypeKey(const SpectrumTypeKey& key) override;
    SpectrumTypeKey GetSpectrumTypeKey() const override;

protected:
    /// The stored items of the base kind.
    struct Items {
        std::string text1, text2, text3;
        int32_t integer1 = 0;
        int32_t integer2 = 0;
        std::string text4, text5;
        std::optional<double> real1, real2, real3;
        std::string text6, text7, text8;
        GVL::GENERIC::CGuid guid1, guid2;
        std::optional<int32_t> polarity, scanMode, acquisitionMode, msmsLevel;
    };

    /// The base form: magic, version and items.
    static void WriteBaseForm(GVL::GENERIC::OBinaryBase& out, const Items& items);
    static Items ReadBaseForm(GVL::GENERIC::IBinaryBase& in);

    Items m_items;

private:
    TransformatorPtr m_transformator;
    AttachedObjectPtr m_attachedObject;
};

/// The common kind. A Get of an unset array returns an empty vector.
class CalibrationInformationCommonImpl : public CalibrationInformationBaseImpl,
                                         public virtual ICalibrationInformationCommon {
public:
    CalibrationInformationCommonImpl() = default;
    CalibrationInformationCommonImpl(const CalibrationInformationCommonImpl&) = default;
    CalibrationInformationCommonImpl& operator=(const CalibrationInformationCommonImpl&) = default;
    ~CalibrationInformationCommonImpl() override = default;

    void Serialize(GVL::GENERIC::OBinaryBase& out) const override;
    void Deserialize(GVL::GENERIC::IBinaryBase& in) override;

    bool HasRealArray1() const override { return m_arrays.real1.has_value(); }
    std::vector<double> GetRealArray1() const override {
        return m_arrays.real1.value_or(std::vector<double>());
    }
    void SetRealArray1(const std::vector<double>& values) override { m_arrays.real1 = values; }
    bool HasRealArray2() const override { return m_arrays.real2.has_value(); }
    std::vector<double> GetRealArray2() const override {
        return m_arrays.real2.value_or(std::vector<double>());
    }
    void SetRealArray2(const std::vector<double>& values) override { m_arrays.real2 = values; }
    bool HasRealArray3() const override { return m_arrays.real3.has_value(); }
    std::vector<double> GetRealArray3() const override {
        return m_arrays.real3.value_or(std::vector<double>());
    }
    void SetRealArray3(const std::vector<double>& values) override { m_arrays.real3 = values; }
    bool HasTextArray() const override { return m_arrays.texts.has_value(); }
    std::vector<std::string> GetTextArray() const override {
        return m_arrays.texts.value_or(std::vector<std::string>());
    }
    void SetTextArray(const std::vector<std::string>& texts) override { m_arrays.texts = texts; }
    bool HasRealArray4() const override { return m_arrays.real4.has_value(); }
    std::vector<double> GetRealArray4() const override {
        return m_arrays.real4.value_or(std::vector<double>());
    }
    void SetRealArray4(const std::vector<double>& values) override { m_arrays.real4 = values; }
    bool HasRealArray5() const override { return m_arrays.real5.has_value(); }
    std::vector<double> GetRealArray5() const override {
        return m_arrays.real5.value_or(std::vector<double>());
    }
    void SetRealArray5(const std::vector<double>& values) override { m_arrays.real5 = values; }
    bool HasRealArray6() const override { return m_arrays.real6.has_value(); }
    std::vector<double> GetRealArray6() const override {
        return m_arrays.real6.value_or(std::vector<double>());
    }
    void SetRealArray6(const std::vector<double>& values) override { m_arrays.real6 = values; }

private:
    /// The additional stored items of the common kind.
    struct Arrays {
        std::optional<std::vector<double>> real1, real2, real3;
        std::optional<std::vector<std::string>> texts;
        std::optional<std::vector<double>> real4, real5, real6;
    };

    Arrays m_arrays;
};

using CalibrationInformationMap = std::map<SpectrumTypeKey, std::shared_ptr<ICalibrationInformationBase>>;

/// A new, empty calibration information of the common kind.
std::shared_ptr<ICalibrationInformationCommon> CreateCalibrationInformationCommon();

/// Writes `information` through its implementation's Serialize; an object of another
/// implementation (or none) raises std::runtime_error "Unsupported implementation".
GVL::GENERIC::OBinaryBase& WriteCalibrationInformationBase(
    GVL::GENERIC::OBinaryBase& out, const std::shared_ptr<const ICalibrationInformationBase>& information);

/// Reads one calibration information of the kind its leading magic names; any other magic
/// raises std::runtime_error "Unsupported calibration information type for deserializati".
/// Sizes are read in the width of `in`'s FormatFlags; OptionalTagged is left set in them.
std::shared_ptr<ICalibrationInformationBase> ReadCalibrationInformation(GVL::GENERIC::IBinaryBase& in);

/// Reads a "CMap" of keys and calibration informations; a key met twice raises
/// std::runtime_error "Could not read calibration information - entry double". `beforeEntry`,
/// when given, is called with the entry's index (from 0) and the count before each entry is
/// read, so that a caller can say where a failure stopped the read.
CalibrationInformationMap ReadCalibrationInformationMap(
    GVL::GENERIC::IBinaryBase& in,
    const std::function<void(uint32_t entry, uint32_t count)>& beforeEntry = {});

/// Writes the map in the form ReadCalibrationInformationMap reads: "CMap", the count, then per
/// entry in key order the key and the information.
GVL::GENERIC::OBinaryBase& WriteCalibrationInformationMap(GVL::GENERIC::OBinaryBase& out,
                                                          const CalibrationInformationMap& map);

/// Copies each spectrum-type item of `information` that is set into the matching code of
/// `key`; the other codes keep what the caller put there.
void CopyCalibrationInformationValues(const ICalibrationInformationBase& information, SpectrumTypeKey& key);

}  // namespace OMRA
}  // namespace QORV
