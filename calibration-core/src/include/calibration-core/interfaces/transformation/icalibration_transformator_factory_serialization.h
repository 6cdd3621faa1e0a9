#pragma once
// The factory that turns stored calibrations into transformators and back: the legacy blob form
// that KVF analyses and Calibrator.ami files carry, and the text form of Voxen spectra and older
// reference calibrators. One instance is registered with the data-access core at start-up; the
// readers of every analysis format fetch it from there. All operations are const and may run on
// several threads at once.

#include <cstdint>
#include <string>
#include <vector>

#include "calibration-core/src/include/calibration-core/interfaces/transformation/icalibration_transformator.h"

namespace qorv {
namespace calibration {

class ICalibrationTransformatorFactorySerialization {
public:
    /// Replaces `blob` with the plain blob form of `transformator`: header, main block (and HPC
    /// block), information block, temperature block. An empty transformator gives FF FF FF FF. A
    /// transformator that carries measurement-mode information raises std::logic_error (it is a
    /// reference calibration) and leaves `blob` empty.
    virtual void SerializeToBlob(ICalibrationTransformatorPtr transformator,
                                 std::vector<unsigned char>& blob) const = 0;
    /// Replaces `blob` with the reference blob form: a TOF or TOF2 calibration gets the
    /// measurement-mode key made of the four values, the information block's inner mode is -1.
    virtual void SerializeToBlob(ICalibrationTransformatorPtr transformator, std::vector<unsigned char>& blob,
                                 std::uint8_t polarity, std::uint8_t acquisitionMode, std::uint8_t scanMode,
                                 std::uint8_t msmsLevel) const = 0;
    /// The calibration a blob holds, wrapped by its HPC transformator when it has one; empty for an
    /// empty vector and for the block types that carry no calibration. Malformed blobs raise
    /// std::runtime_error.
    virtual ICalibrationTransformatorPtr DeserializeFromBlob(
        const std::vector<unsigned char>& blob) const = 0;
    /// Replaces `text` with the text form of `transformator`.
    virtual void SerializeToString(ICalibrationTransformatorPtr transformator, std::string& text) const = 0;
    /// The calibration a text form holds.
    virtual ICalibrationTransformatorPtr DeserializeFromString(const std::string& text) const = 0;
    /// The version number of a text form's prefix.
    virtual int GetStringVersionNumberOfStringPrefix(const std::string& text) const = 0;

    virtual ~ICalibrationTransformatorFactorySerialization() = default;

protected:
    ICalibrationTransformatorFactorySerialization() = default;
    ICalibrationTransformatorFactorySerialization(const ICalibrationTransformatorFactorySerialization&) =
        default;
    ICalibrationTransformatorFactorySerialization& operator=(
        const ICalibrationTransformatorFactorySerialization&) = default;
};

}  // namespace calibration
}  // namespace qorv
