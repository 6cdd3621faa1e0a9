// Every text reader of the calibration constants against texts cut short or garbled: a text that
// lacks a value the reader needs raises a clean std::runtime_error or std::invalid_argument; a text
// that holds them all gives exactly what the whole text gives, with the rest of its line returned.

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;

namespace {

// Reads `text` into a fresh object; `state` receives the object's serialized form after the read.
using Reader = std::function<std::string(const std::string& text, std::string& state)>;

// One reader under test with its input. The cut test expects an error below `needed` words; the
// garbling test spoils the words up to `needed`. `taken` tells where the returned rest starts.
// `needed` may exceed `taken`, as with the FTMS readers, which look at words they hand back, but
// must not be smaller, since both tests index word ends on that ground.
struct TextCase {
    const char* name;
    std::string text;   // a valid line as the writers produce it
    std::size_t needed;  // words the reader needs before it succeeds
    std::size_t taken;   // words it consumes (the rest of the line is returned)
    Reader read;
};

// The template argument has to be written out at the call: a lambda does not convert to
// std::function during deduction. `create` is captured by value because the returned Reader
// outlives the parameter.
template <class Ptr>
Reader ReaderOf(std::function<Ptr()> create) {
    return [create](const std::string& text, std::string& state) {
        // A new object per read keeps values of an earlier read from hiding a value the text did
        // not deliver. It must implement both the reading and the writing interface, as the two
        // casts below are used directly.
        const Ptr object = create();
        const auto in = std::dynamic_pointer_cast<ICalibrationDeserializationConstants>(object);
        const auto out = std::dynamic_pointer_cast<ICalibrationSerializationConstants>(object);
        std::string rest = in->Deserialize(text);
        // Reached only when Deserialize returned, so after an error `state` still holds what the
        // caller passed in. Clearing it first leaves just this object's text for the comparison.
        state.clear();
        out->Serialize(state);
        return rest;
    };
}

template <class Ptr>
std::string SerializedText(const Ptr& object) {
    std::string text;
    std::dynamic_pointer_cast<ICalibrationSerializationConstants>(object)->Serialize(text);
    return text;
}

// The mode is a parameter so that the physical line fits the functional constants it is put
// behind: 4 for FTMS04, 5 for FTMS1356.
ICalibrationConstantsPhysicalFTMSPtr PhysicalFTMS(int calibMode) {
    auto physical = CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(65536);
    physical->SetCalibMode(calibMode);
    physical->SetFtmsRawMode(1);
    physical->SetFreqLow(12345.5);
    physical->SetFreqWidth(-2.5e6);
    return physical;
}

std::vector<TextCase> Cases() {
    std::vector<TextCase> cases;
    cases.push_back({"TOF1", SerializedText(CreateCalibrationConstantsFunctionalTOF1(1.5, 2e11, -3.25, 7)), 4, 4,
                     ReaderOf<ICalibrationConstantsFunctionalTOF1Ptr>(
                         [] { return CreateCalibrationConstantsFunctionalTOF1(); })});
    cases.push_back({"PhysicalTOF", SerializedText(CreateCalibrationConstantsPhysicalTOF(0.25, 1e-9)), 2, 2,
                     ReaderOf<ICalibrationConstantsPhysicalTOFPtr>(
                         [] { return CreateCalibrationConstantsPhysicalTOF(); })});
    auto linear = CreateCalibrationConstantsFunctionalLinear();
    linear->SetC0(-7.125);
    linear->SetC1(0.001);
    cases.push_back({"Linear", SerializedText(linear), 2, 2,
                     ReaderOf<ICalibrationConstantsFunctionalLinearPtr>(
                         [] { return CreateCalibrationConstantsFunctionalLinear(); })});
    // This reader needs no words, so the empty text must be accepted. The cut test then runs once,
    // with cut 0, and the garbling loop has no word to spoil.
    cases.push_back({"PhysicalLinear", "", 0, 0,
                     ReaderOf<ICalibrationConstantsPhysicalLinearPtr>(
                         [] { return CreateCalibrationConstantsPhysicalLinear(); })});
    cases.push_back({"Ondrexa", SerializedText(CreateCalibrationConstantsFunctionalOndrexa(1.0, -2.0, 3e-7)), 3, 3,
                     ReaderOf<ICalibrationConstantsFunctionalOndrexaPtr>(
                         [] { return CreateCalibrationConstantsFunctionalOndrexa(); })});
    cases.push_back({"PhysicalOndrexa", SerializedText(CreateCalibrationConstantsPhysicalOndrexa(100.5, 20.0)), 2,
                     2, ReaderOf<ICalibrationConstantsPhysicalOndrexaPtr>(
                            [] { return CreateCalibrationConstantsPhysicalOndrexa(); })});
    auto tof2 = CreateCalibrationConstantsFunctionalTOF2(1.0, 3e11, 0.5, -0.25, 0.125);
    // The factory call takes the five coefficients; the mode set here is the sixth word of the
    // line.
    tof2->SetCalibMode(12);
    cases.push_back({"TOF2", SerializedText(tof2), 6, 6,
                     ReaderOf<ICalibrationConstantsFunctionalTOF2Ptr>(
                         [] { return CreateCalibrationConstantsFunctionalTOF2(); })});
    // The FTMS functional constants take their modes from the physical values after their own.
    cases.push_back({"FTMS04", SerializedText(CreateCalibrationConstantsFunctionalFTMS04(2.5, 1e8)) +
                                   SerializedText(PhysicalFTMS(4)),
                     7, 4,
                     ReaderOf<ICalibrationConstantsFunctionalFTMS04Ptr>(
                         [] { return CreateCalibrationConstantsFunctionalFTMS04(); })});
    // Four words are the reader's own and the next three are looked up in the physical line, which
    // makes 7 needed and 4 taken. The physical line has five words, so cuts behind its third or
    // fourth must still succeed, and the rest returned starts right behind word 4.
    cases.push_back({"FTMS1356", SerializedText(CreateCalibrationConstantsFunctionalFTMS1356(0.5, 2.5, 1e8, 5)) +
                                     SerializedText(PhysicalFTMS(5)),
                     7, 4,
                     ReaderOf<ICalibrationConstantsFunctionalFTMS1356Ptr>(
                         [] { return CreateCalibrationConstantsFunctionalFTMS1356(); })});
    cases.push_back({"PhysicalFTMS", SerializedText(PhysicalFTMS(3)), 5, 5,
                     ReaderOf<ICalibrationConstantsPhysicalFTMSPtr>(
                         [] { return CreateCalibrationConstantsPhysicalFTMS(); })});
    // 4 coefficients and mode, the compensation mode, then vectors of 2, 2 and 1 values.
    cases.push_back({"TOF1TemperatureCompensation",
                     SerializedText(CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(
                         1.0, 2e11, 0.5, {25.5, 26.0}, {2.0}, 1)),
                     16, 16, ReaderOf<ICalibrationConstantsFunctionalTemperatureCompensationPtr>([] {
                         // A vector costs two words more than its values, tag and count. The line
                         // therefore has 4 + 1 + (2 + 2) + (2 + 2) + (2 + 1) = 16 words, and a
                         // changed vector length in the arguments above changes both counts.
                         return CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(0, 1e12, 0, {}, 2);
                     })});
    // The same sum with one coefficient more: 6 + 1 words, then vectors of 1, 1 and 2 values with
    // 3 + 3 + 4 words, 17 in total.
    cases.push_back({"TOF2TemperatureCompensation",
                     SerializedText(CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(
                         1.0, 2e11, 0.5, 0.25, 3.0, {25.5}, {2.0, 3.0}, 3)),
                     17, 17, ReaderOf<ICalibrationConstantsFunctionalTemperatureCompensationPtr>([] {
                         return CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation();
                     })});
    cases.push_back({"DeserializeVector", "V1.0VectorDouble 3 1.5 -2 1e+300 ", 5, 5,
                     [](const std::string& text, std::string& state) {
                         std::istringstream stream(text);
                         std::vector<double> values;
                         DeserializeVector(values, stream);
                         state.clear();
                         AppendVector(state, values);
                         // Reading the last word up to the end of the text sets eofbit, and tellg
                         // then reports -1. That means nothing is left, hence the empty rest;
                         // otherwise the position is where the rest begins.
                         const std::streamoff at = stream.tellg();
                         return at < 0 ? std::string() : text.substr(static_cast<std::size_t>(at));
                     }});
    return cases;
}

// Where each blank-separated word of the text ends.
std::vector<std::size_t> WordEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The end is the index one behind the word's last character: "ab c " gives 2 and 4. A
        // prefix of length n thus holds word w whole exactly when ends[w] <= n.
        if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' ')) ends.push_back(i + 1);
    }
    return ends;
}

// Runs the reader; true when it raised one of the two documented error types, false when it
// returned. Any other exception fails the test.
bool Raises(const TextCase& c, const std::string& text, std::string& rest, std::string& state) {
    // runtime_error and invalid_argument are unrelated branches below std::exception, so the
    // general handler has to come last. An std::out_of_range from a number conversion, for
    // example, ends there and is reported.
    try {
        rest = c.read(text, state);
        return false;
    } catch (const std::runtime_error&) {
        return true;
    } catch (const std::invalid_argument&) {
        return true;
    } catch (const std::exception& other) {
        ADD_FAILURE() << c.name << " on '" << text << "' raised an undocumented error: " << other.what();
        // The failure is recorded without leaving the test; true tells the caller that `rest` and
        // `state` were not filled.
        return true;
    }
}

TEST(CalibrationTextReaders, EveryTextCutAtABlankRaisesOrGivesTheWholeTextsValues) {
    for (const TextCase& c : Cases()) {
        const std::vector<std::size_t> ends = WordEnds(c.text);
        // Guards the index ends[c.taken - 1] below, as `taken` is at most `needed` in the table. A
        // failed ASSERT leaves the whole test, so the cases behind it do not run.
        ASSERT_GE(ends.size(), c.needed) << c.name;
        std::string fullState;
        std::string fullRest;
        ASSERT_FALSE(Raises(c, c.text, fullRest, fullState)) << c.name;
        // With `taken` 0 the index would wrap around, so the rest then starts at the beginning of
        // the text.
        const std::size_t takenEnd = c.taken == 0 ? 0 : ends[c.taken - 1];
        EXPECT_EQ(fullRest, c.text.substr(takenEnd)) << c.name;

        for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
            // Cuts inside a word are skipped, because "0.5" cut to "0." may still read as a
            // number, just another one. For "1 0.5" the cuts 0, 1, 2 and 5 are tried, 3 and 4 are
            // not.
            if (cut != 0 && cut != c.text.size() && c.text[cut] != ' ' && c.text[cut - 1] != ' ') continue;
            const std::string prefix = c.text.substr(0, cut);
            std::size_t words = 0;
            while (words < ends.size() && ends[words] <= cut) ++words;
            std::string rest;
            std::string state;
            const bool raised = Raises(c, prefix, rest, state);
            if (words < c.needed) {
                EXPECT_TRUE(raised) << c.name << " accepted the truncated text '" << prefix << "'";
            } else if (!raised) {
                EXPECT_EQ(state, fullState) << c.name << " on '" << prefix << "'";
                // At least `needed` whole words are present here, so takenEnd lies within the
                // prefix and substr cannot throw. The expected rest is the cut one, not that of
                // the whole text.
                EXPECT_EQ(rest, prefix.substr(takenEnd)) << c.name << " on '" << prefix << "'";
            } else {
                ADD_FAILURE() << c.name << " refused the complete text '" << prefix << "'";
            }
        }
    }
}

// Spoils one word at a time and leaves the others valid, so the error must come from that word.
// This includes vector tags and counts, and the words an FTMS reader looks at without consuming
// them.
TEST(CalibrationTextReaders, AGarbledWordTheReaderNeedsRaises) {
    // None of these is a number as a whole, yet "--1" and "+-1" end in one: a reader that skips a
    // leading sign before converting would let them through.
    for (const char* garbage : {"x", "#", "--1", "\x01", "+-1"}) {
        for (const TextCase& c : Cases()) {
            const std::vector<std::size_t> ends = WordEnds(c.text);
            std::size_t begin = 0;
            for (std::size_t w = 0; w < c.needed; ++w) {
                while (c.text[begin] == ' ') ++begin;
                // The word is replaced from its first character to its end and the blanks around
                // it stay, so the word count is unchanged: word 1 of "1.5 7 " garbled with "x"
                // gives "1.5 x ".
                const std::string garbled = c.text.substr(0, begin) + garbage + c.text.substr(ends[w]);
                std::string rest;
                std::string state;
                EXPECT_TRUE(Raises(c, garbled, rest, state))
                    << c.name << " accepted word " << w << " garbled as '" << garbage << "': " << garbled;
                begin = ends[w];
            }
        }
    }
}

}  // namespace
