#pragma once
// The template that implements ICalibrationTransformator once for every family whose formula
// splits into a raw-mass policy (mass <-> raw value) and a raw-index policy (raw value <-> index).
//
// Concrete classes derive from one instance and are final, so the functors of the vector forms
// inline the policies. Concrete must provide `static constexpr const char* kClassName`, which names
// it in the errors of operations that need constants the transformator does not hold, and
// `kSerializationPrefix`, the opening token of its data text; its public copy constructor is the
// one Clone uses (a defaulted one rebuilds the caches through the template's own).
//
// The constants and the measurement-mode key are the transformator's own clones: the getters hand
// out clones and the setters store clones. Setting constants computes the new policy cache on a
// copy and commits constants and cache together, so a refused setter changes nothing.
//
// A transformator constructed with an empty functional or physical pointer keeps that member
// empty; operations that need it throw std::logic_error, and conversions use the initial caches.

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "calibration-core/src/constants/constants_text.h"
#include "calibration-core/src/include/calibration-core/interfaces/icloneable.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalib_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_serialization_transformators.h"
#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"
#include "calibration-core/src/serialization/transformator_text_writer.h"
#include "calibration-core/src/transformation/window_widths.h"
#include "calibration-core/src/utilities/transformation_functors.h"

namespace qorv {
namespace calibration {
namespace Transformation {

template <class Concrete, class RawMass, class RawIndex, class ConstantsSetting>
class Transformator : public virtual ICalibrationTransformator,
                      public virtual ICalibrationSerializationTransformators,
                      public nrxlegacy::ICalibSerialization {
public:
    // Read by the transform functors; no virtual call.
    const RawMass& RawMassPolicy() const noexcept { return m_rawMass; }
    const RawIndex& RawIndexPolicy() const noexcept { return m_rawIndex; }
    double IndexOffsetValue() const noexcept { return m_indexOffset; }

    /// A copy of the concrete class: clones of the constants and key, the same offset.
    ICloneablePtr Clone() const override {
        // Allocated alone; the shared pointer attaches the count and the shared-from-this link.
        return std::shared_ptr<Concrete>(new Concrete(static_cast<const Concrete&>(*this)));
    }

    int GetCalibrationStrategy() const override {
        return RequireFunctional("GetCalibrationStrategy").GetCalibrationStrategy();
    }
    double GetIndexOffset() const override { return m_indexOffset; }

    ICalibrationConstantsFunctionalPtr GetFunctionalConstants() const override {
        return m_functional ? CloneShared(m_functional) : nullptr;
    }
    void SetFunctionalConstants(const ICalibrationConstantsFunctionalPtr& constants) override {
        StoreFunctional(constants);
    }
    ICalibrationConstantsPhysicalPtr GetPhysicalConstants() const override {
        return m_physical ? CloneShared(m_physical) : nullptr;
    }
    void SetPhysicalConstants(const ICalibrationConstantsPhysicalPtr& constants) override {
        StorePhysical(constants);
    }
    IMeasurementModeInfoPtr GetMeasurementModeInfo() const override {
        return m_modeInfo ? CloneShared(m_modeInfo) : nullptr;
    }
    void SetMeasurementModeInfo(const IMeasurementModeInfoPtr& info) override { StoreModeInfo(info); }

    int GetCalibMode() const override { return RequireFunctional("GetCalibMode").GetCalibMode(); }
    /// Sets the mode in a clone of the functional constants and stores that clone as
    /// SetFunctionalConstants does: the hook and both caches see the new mode, so the transformator
    /// converts as a copy of it would. A mode the constants refuse changes nothing.
    void SetCalibMode(const int& mode) override {
        RequireFunctional("SetCalibMode");
        auto functional = CloneShared(m_functional);
        functional->SetCalibMode(mode);
        StoreFunctional(functional);
    }

    /// Same concrete class and equal functional and physical constants; the index offset and the
    /// key do not count. Constants missing on both sides are equal, on one side not.
    bool IsEqual(ICalibrationTransformatorPtr other) const override {
        const auto same = std::dynamic_pointer_cast<Concrete>(other);
        if (!same) {
            return false;
        }
        const auto otherFunctional = same->GetFunctionalConstants();
        const auto ownFunctional = GetFunctionalConstants();
        const auto otherPhysical = same->GetPhysicalConstants();
        const auto ownPhysical = GetPhysicalConstants();
        const bool a = (otherFunctional && ownFunctional) ? otherFunctional->IsEqual(ownFunctional)
                                                          : (!otherFunctional && !ownFunctional);
        const bool b = (otherPhysical && ownPhysical) ? otherPhysical->IsEqual(ownPhysical)
                                                      : (!otherPhysical && !ownPhysical);
        return a && b;
    }

    void SetIndexOffset(double offset) override { m_indexOffset = offset; }

    /// Moves the offset into the constants; the raw value of every index stays the same.
    void AssimilateIndexOffset() override {
        const double offset = m_indexOffset;
        if (m_physical) {
            m_physical->AssimilateIndexOffset(offset);
        }
        if (m_functional) {
            m_functional->AssimilateIndexOffset(offset);
        }
        m_indexOffset = 0.0;
        if (m_physical) {
            m_rawIndex.UpdatePhysicalConstants(m_physical);
        }
    }

    void AdjustPhysicalConstants(double first, double second) override {
        RequirePhysical("AdjustPhysicalConstants");
        m_physical->AdjustPhysicalConstants(first, second);
        m_rawIndex.UpdatePhysicalConstants(m_physical);
    }

    void MassToRaw(std::vector<double>& values) const override {
        Functors::BatchTransformation(Functors::MassRawTransformFunctor<Transformator>(*this), values);
    }
    void MassToRaw(const std::vector<double>& masses, std::vector<double>& raws) const override {
        Functors::BatchTransformation(Functors::MassRawTransformFunctor<Transformator>(*this), masses, raws);
    }
    double MassToRaw(double mass) const override { return m_rawMass.MassToRaw(mass); }

    void RawToMass(std::vector<double>& values) const override {
        Functors::BatchTransformation(Functors::RawMassTransformFunctor<Transformator>(*this), values);
    }
    void RawToMass(const std::vector<double>& raws, std::vector<double>& masses) const override {
        Functors::BatchTransformation(Functors::RawMassTransformFunctor<Transformator>(*this), raws, masses);
    }
    double RawToMass(double raw) const override { return m_rawMass.RawToMass(raw); }

    void MassToIndex(const std::vector<double>& masses, std::vector<int>& indices) const override {
        Functors::BatchTransformation(Functors::MassIndexTransformFunctor<Transformator>(*this), masses,
                                      indices);
    }
    int MassToIndex(double mass) const override {
        return m_rawIndex.RawToIndex(m_rawMass.MassToRaw(mass), m_indexOffset);
    }

    void MassToDIndex(std::vector<double>& values) const override {
        Functors::BatchTransformation(Functors::MassDIndexTransformFunctor<Transformator>(*this), values);
    }
    void MassToDIndex(const std::vector<double>& masses, std::vector<double>& indices) const override {
        Functors::BatchTransformation(Functors::MassDIndexTransformFunctor<Transformator>(*this), masses,
                                      indices);
    }
    double MassToDIndex(double mass) const override {
        return m_rawIndex.RawToDIndex(m_rawMass.MassToRaw(mass), m_indexOffset);
    }

    void DIndexToMass(std::vector<double>& values) const override {
        Functors::BatchTransformation(Functors::DIndexMassTransformFunctor<Transformator>(*this), values);
    }
    void DIndexToMass(const std::vector<double>& indices, std::vector<double>& masses) const override {
        Functors::BatchTransformation(Functors::DIndexMassTransformFunctor<Transformator>(*this), indices,
                                      masses);
    }
    double DIndexToMass(double index) const override {
        return m_rawMass.RawToMass(m_rawIndex.DIndexToRaw(index, m_indexOffset));
    }

    void IndexToMass(int first, int last, std::vector<double>& masses) const override {
        Functors::RangeTransformation(Functors::IndexMassTransformFunctor<Transformator>(*this), first, last,
                                      masses);
    }
    void IndexToMass(const std::vector<int>& indices, std::vector<double>& masses) const override {
        Functors::BatchTransformation(Functors::IndexMassTransformFunctor<Transformator>(*this), indices,
                                      masses);
    }
    double IndexToMass(int index) const override {
        return m_rawMass.RawToMass(m_rawIndex.IndexToRaw(index, m_indexOffset));
    }

    double IndexWidthToMassWidth(double mass, double indexWidth) const override {
        return IndexWindowToMassWidth(*this, mass, indexWidth);
    }
    double MassWidthToIndexWidth(double mass, double massWidth) const override {
        return MassWindowToIndexWidth(*this, mass, massWidth);
    }

    void IndexToRaw(const std::vector<int>& indices, std::vector<double>& raws) const override {
        Functors::BatchTransformation(Functors::IndexRawTransformFunctor<Transformator>(*this), indices,
                                      raws);
    }
    double IndexToRaw(int index) const override { return m_rawIndex.IndexToRaw(index, m_indexOffset); }

    void DIndexToRaw(std::vector<double>& values) const override {
        Functors::BatchTransformation(Functors::DIndexRawTransformFunctor<Transformator>(*this), values);
    }
    void DIndexToRaw(const std::vector<double>& indices, std::vector<double>& raws) const override {
        Functors::BatchTransformation(Functors::DIndexRawTransformFunctor<Transformator>(*this), indices,
                                      raws);
    }
    double DIndexToRaw(double index) const override { return m_rawIndex.DIndexToRaw(index, m_indexOffset); }

    void RawToIndex(const std::vector<double>& raws, std::vector<int>& indices) const override {
        Functors::BatchTransformation(Functors::RawIndexTransformFunctor<Transformator>(*this), raws,
                                      indices);
    }
    int RawToIndex(double raw) const override { return m_rawIndex.RawToIndex(raw, m_indexOffset); }

    void RawToDIndex(std::vector<double>& values) const override {
        Functors::BatchTransformation(Functors::RawDIndexTransformFunctor<Transformator>(*this), values);
    }
    void RawToDIndex(const std::vector<double>& raws, std::vector<double>& indices) const override {
        Functors::BatchTransformation(Functors::RawDIndexTransformFunctor<Transformator>(*this), raws,
                                      indices);
    }
    double RawToDIndex(double raw) const override { return m_rawIndex.RawToDIndex(raw, m_indexOffset); }

    /// The whole text form (head, HPC section, the concrete class's data text).
    void SerializeToString(std::string& text) const override {
        SerializeTransformatorTemplate(this->shared_from_this(), text);
    }
    std::string GetSerializationPrefix() const override { return Concrete::kSerializationPrefix; }

    // The legacy serialization interface answers through the newer one on the same object.
    void SerializeString(std::string& text) const override {
        static_cast<const ICalibrationSerializationTransformators&>(*this).SerializeToString(text);
    }
    void SerializeBlob(std::vector<unsigned char>& blob) const override {
        static_cast<const ICalibrationSerializationTransformators&>(*this).SerializeToBlob(blob);
    }

protected:
    Transformator(ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
        if (!functional || !physical) {
            StoreFunctional(functional);
            StorePhysical(physical);
            return;
        }
        // Both at once: each set cloned and each cache built once, where storing one after the
        // other clones and reads the functional constants twice. The functional constants are
        // refused first, as the first store would; the setting policy reads them and changes only
        // the physical ones, so the caches come out as the two stores leave them.
        auto ownFunctional = CloneShared(functional);
        RawMass rawMass = m_rawMass;
        rawMass.UpdateFunctionalConstants(ownFunctional);
        auto ownPhysical = CloneShared(physical);
        m_constantsSetting.AdjustConstants(ownFunctional, ownPhysical);
        RawIndex rawIndex = m_rawIndex;
        rawIndex.UpdatePhysicalConstants(ownPhysical);
        m_functional = std::move(ownFunctional);
        m_physical = std::move(ownPhysical);
        m_rawMass = rawMass;
        m_rawIndex = rawIndex;
    }
    Transformator(ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical,
                  double indexOffset, IMeasurementModeInfoPtr modeInfo)
        : Transformator(std::move(functional), std::move(physical)) {
        StoreModeInfo(modeInfo);
        m_indexOffset = indexOffset;
    }
    /// Rebuilds the caches from clones of the source's constants, offset and key.
    Transformator(const Transformator& other)
        : Transformator(other.m_functional, other.m_physical, other.m_indexOffset, other.m_modeInfo) {}
    Transformator& operator=(const Transformator&) = delete;

    /// The held constants and key themselves (not clones), for the concrete class's printing and
    /// writing; empty when absent.
    const ICalibrationConstantsFunctionalPtr& HeldFunctionalConstants() const { return m_functional; }
    const ICalibrationConstantsPhysicalPtr& HeldPhysicalConstants() const { return m_physical; }
    const IMeasurementModeInfoPtr& HeldMeasurementModeInfo() const { return m_modeInfo; }

    /// The printed form shared by the concrete classes: "<class>[ <prefix>", the constants where
    /// they offer the class's views, the key where present, the index offset, and `closing` after
    /// the offset's "] " (the TOF families close on a line of their own; the Ondrexa family closes
    /// on the offset's line with "] \n").
    template <class FunctionalView, class PhysicalView>
    std::string Describe(const std::string& prefix, const char* closing = "\n\t]\n") const {
        std::string text = Concrete::kClassName;
        text += "[ ";
        text += prefix;
        text += "\n";
        if (const auto functional = std::dynamic_pointer_cast<FunctionalView>(m_functional)) {
            text += functional->ToString();
        }
        if (const auto physical = std::dynamic_pointer_cast<PhysicalView>(m_physical)) {
            text += physical->ToString();
        }
        if (m_modeInfo) {
            text += m_modeInfo->ToString();
        }
        text += "\tIndex offset[";
        text += Constants::PrintReal(m_indexOffset);
        text += "] ";
        text += closing;
        return text;
    }

    /// The held functional constants, or std::logic_error naming the class and `operation`.
    const ICalibrationConstantsFunctional& RequireFunctional(const char* operation) const {
        if (!m_functional) {
            ThrowMissing(operation, "functional");
        }
        return *m_functional;
    }
    const ICalibrationConstantsPhysical& RequirePhysical(const char* operation) const {
        if (!m_physical) {
            ThrowMissing(operation, "physical");
        }
        return *m_physical;
    }

private:
    [[noreturn]] static void ThrowMissing(const char* operation, const char* kind) {
        throw std::logic_error(std::string(Concrete::kClassName) + "::" + operation +
                               ": the transformator holds no " + kind + " constants.");
    }

    // The hook may change the constants it is given, so it works on clones of both; constants and
    // caches are committed only when hook and policies have accepted them. Either setter rebuilds
    // both caches, since the hook may change the other constants too (the FTMS hook carries the
    // functional constants' modes into the physical constants).
    void StoreFunctional(const ICalibrationConstantsFunctionalPtr& constants) {
        if (!constants) {
            return;
        }
        Commit(CloneShared(constants), m_physical ? CloneShared(m_physical) : nullptr);
    }
    void StorePhysical(const ICalibrationConstantsPhysicalPtr& constants) {
        if (!constants) {
            return;
        }
        Commit(m_functional ? CloneShared(m_functional) : nullptr, CloneShared(constants));
    }
    void Commit(ICalibrationConstantsFunctionalPtr functional, ICalibrationConstantsPhysicalPtr physical) {
        m_constantsSetting.AdjustConstants(functional, physical);
        RawMass rawMass = m_rawMass;
        if (functional) {
            rawMass.UpdateFunctionalConstants(functional);
        }
        RawIndex rawIndex = m_rawIndex;
        if (physical) {
            rawIndex.UpdatePhysicalConstants(physical);
        }
        m_functional = std::move(functional);
        m_physical = std::move(physical);
        m_rawMass = rawMass;
        m_rawIndex = rawIndex;
    }
    void StoreModeInfo(const IMeasurementModeInfoPtr& info) {
        m_modeInfo = info ? CloneShared(info) : nullptr;
    }

    ICalibrationConstantsFunctionalPtr m_functional;
    ICalibrationConstantsPhysicalPtr m_physical;
    IMeasurementModeInfoPtr m_modeInfo;
    RawMass m_rawMass;
    RawIndex m_rawIndex;
    double m_indexOffset = 0.0;
    ConstantsSetting m_constantsSetting;
};

}  // namespace Transformation
}  // namespace calibration
}  // namespace qorv
