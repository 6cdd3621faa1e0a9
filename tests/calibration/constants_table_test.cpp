// The properties every calibration constants class shares, as one table with a row per class:
//   - its text reads back into a fresh object equal to the source;
//   - a clone is equal to its source and independent of it;
//   - changing any one compared field makes the objects unequal (both ways round);
//   - a text cut short at any blank raises std::runtime_error or std::invalid_argument when it
//     lacks a value the reader needs, and otherwise gives what the whole text gives, returning
//     the rest of its line; a garbled word the reader needs raises.
// Class-specific rules (special texts, tolerances, mode checks) stay in the class's own file.
//
// Adding a class is adding a row in Rows(): Row<Interface>(name, make, fresh, changes, text)
// with
//   make     a fully set source object (every compared field away from its default);
//   fresh    the object a text is read into;
//   changes  one entry per compared field, each changing only that field;
//   text     what the reader needs after the source's own text, the words the reader needs
//            before it succeeds, and the words it consumes.
// `Interface` is the class's most specific interface; it needs Clone, IsEqual of its family and
// the text interfaces (ICalibrationSerializationConstants / ICalibrationDeserializationConstants).
// A transformator class is a row of the same form over its transformator interface.

#include <gtest/gtest.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "calibration-core/src/constants/calibration_constants_creation.h"
#include "calibration-core/src/constants/vector_serialization.h"
#include "calibration-core/src/include/calibration-core/interfaces/constants/icalibration_serialization_constants.h"

using namespace qorv::calibration;
using namespace qorv::calibration::Constants;

namespace {

// Reads `text` into a fresh object; `state` receives the object's text after the read.
using Reader = std::function<std::string(const std::string& text, std::string& state)>;

struct TextCase {
    std::string name;
    std::string text;    // a valid line as the writers produce it
    std::size_t needed;  // words the reader needs before it succeeds
    std::size_t taken;   // words it consumes (the rest of the line is returned)
    Reader read;
};

struct TextShape {
    std::string after;  // what the reader needs after the source's own text
    std::size_t needed;
    std::size_t taken;
};

struct ConstantsRow {
    TextCase text;
    /// Reads the source's text into a fresh object and checks it against the source.
    std::function<void()> roundTrip;
    /// Clones the source and checks the clone is equal and independent.
    std::function<void()> clone;
    /// Changes each compared field in turn and checks the objects differ.
    std::function<void()> changes;
};

template <class Object>
std::string TextOf(const Object& object) {
    std::string text;
    dynamic_cast<const ICalibrationSerializationConstants&>(object).Serialize(text);
    return text;
}

template <class Object>
std::string ReadText(Object& object, const std::string& text) {
    return dynamic_cast<ICalibrationDeserializationConstants&>(object).Deserialize(text);
}

template <class I>
using Change = std::pair<const char*, std::function<void(I&)>>;

template <class I>
ConstantsRow Row(std::string name, std::function<std::shared_ptr<I>()> make,
                 std::function<std::shared_ptr<I>()> fresh, std::vector<Change<I>> changes, TextShape shape) {
    ConstantsRow row;
    row.text = {name, TextOf(*make()) + shape.after, shape.needed, shape.taken,
                [fresh](const std::string& text, std::string& state) {
                    const std::shared_ptr<I> object = fresh();
                    std::string rest = ReadText(*object, text);
                    state = TextOf(*object);
                    return rest;
                }};
    row.roundTrip = [make, fresh, after = shape.after] {
        const std::shared_ptr<I> source = make();
        const std::shared_ptr<I> target = fresh();
        ReadText(*target, TextOf(*source) + after);
        EXPECT_TRUE(source->IsEqual(target))
            << "source " << TextOf(*source) << " read back " << TextOf(*target);
        EXPECT_EQ(TextOf(*target), TextOf(*source));
    };
    row.clone = [make, changes] {
        const std::shared_ptr<I> source = make();
        const std::shared_ptr<I> copy = CloneShared(source);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy.get(), source.get());
        EXPECT_EQ(typeid(*copy), typeid(*source));
        EXPECT_TRUE(source->IsEqual(copy));
        EXPECT_TRUE(copy->IsEqual(source));
        for (const Change<I>& change : changes) {
            change.second(*copy);
        }
        EXPECT_TRUE(source->IsEqual(make())) << "changing the clone changed its source";
        EXPECT_EQ(TextOf(*source), TextOf(*make())) << "changing the clone changed its source";
    };
    row.changes = [make, changes] {
        ASSERT_FALSE(changes.empty());
        for (const Change<I>& change : changes) {
            const std::shared_ptr<I> source = make();
            const std::shared_ptr<I> changed = make();
            change.second(*changed);
            EXPECT_FALSE(source->IsEqual(changed)) << "after changing " << change.first;
            EXPECT_FALSE(changed->IsEqual(source)) << "after changing " << change.first;
        }
    };
    return row;
}

// Casts to a sibling interface of the same object for a change.
template <class Target, class I>
Target& As(I& object) {
    return dynamic_cast<Target&>(object);
}

ICalibrationConstantsPhysicalFTMSPtr PhysicalFTMS(int calibMode) {
    auto physical = CreateCalibrationConstantsPhysicalFTMS();
    physical->SetSize(65536);
    physical->SetCalibMode(calibMode);
    physical->SetFtmsRawMode(1);
    physical->SetFreqLow(12345.5);
    physical->SetFreqWidth(-2.5e6);
    return physical;
}

std::vector<ConstantsRow> Rows() {
    using Linear = ICalibrationConstantsFunctionalLinear;
    using PhysicalLinear = ICalibrationConstantsPhysicalLinear;
    using Ondrexa = ICalibrationConstantsFunctionalOndrexa;
    using PhysicalOndrexa = ICalibrationConstantsPhysicalOndrexa;
    using TOF1 = ICalibrationConstantsFunctionalTOF1;
    using PhysicalTOF = ICalibrationConstantsPhysicalTOF;
    using TOF2 = ICalibrationConstantsFunctionalTOF2;
    using FTMS04 = ICalibrationConstantsFunctionalFTMS04;
    using FTMS1356 = ICalibrationConstantsFunctionalFTMS1356;
    using PhysicalFTMSI = ICalibrationConstantsPhysicalFTMS;
    using Compensation = ICalibrationConstantsFunctionalTemperatureCompensation;

    std::vector<ConstantsRow> rows;
    rows.push_back(Row<Linear>(
        "Linear",
        [] {
            auto linear = CreateCalibrationConstantsFunctionalLinear();
            linear->SetC0(-7.125);
            linear->SetC1(0.001);
            return linear;
        },
        [] { return CreateCalibrationConstantsFunctionalLinear(); },
        {{"c0", [](Linear& c) { c.SetC0(1.0); }},
         {"c1", [](Linear& c) { c.SetC1(2.0); }},
         {"calibration mode", [](Linear& c) { c.SetCalibMode(3); }}},
        {"", 2, 2}));
    rows.push_back(Row<PhysicalLinear>(
        "PhysicalLinear", [] { return CreateCalibrationConstantsPhysicalLinear(); },
        [] { return CreateCalibrationConstantsPhysicalLinear(); },
        {{"a0", [](PhysicalLinear& c) { c.AssimilateIndexOffset(3.0); }}}, {"", 0, 0}));
    rows.push_back(Row<Ondrexa>(
        "Ondrexa", [] { return CreateCalibrationConstantsFunctionalOndrexa(1.0, -2.0, 3e-7); },
        [] { return CreateCalibrationConstantsFunctionalOndrexa(); },
        {{"c0", [](Ondrexa& c) { c.SetC0(5.0); }},
         {"c1", [](Ondrexa& c) { c.SetC1(5.0); }},
         {"c2", [](Ondrexa& c) { c.SetC2(5.0); }},
         {"calibration mode", [](Ondrexa& c) { c.SetCalibMode(3); }}},
        {"", 3, 3}));
    rows.push_back(Row<PhysicalOndrexa>(
        "PhysicalOndrexa", [] { return CreateCalibrationConstantsPhysicalOndrexa(100.5, 20.0); },
        [] { return CreateCalibrationConstantsPhysicalOndrexa(); },
        {{"begin raw mass", [](PhysicalOndrexa& c) { c.SetBeginRawMass(200.0); }},
         {"measurements per raw mass", [](PhysicalOndrexa& c) { c.SetMeasurementsPerRawMass(40.0); }}},
        {"", 2, 2}));
    rows.push_back(Row<TOF1>(
        "TOF1", [] { return CreateCalibrationConstantsFunctionalTOF1(1.5, 2e11, -3.25, 7); },
        [] { return CreateCalibrationConstantsFunctionalTOF1(); },
        {{"c0", [](TOF1& c) { c.SetC0(9.0); }},
         {"c1", [](TOF1& c) { c.SetC1(3e11); }},
         {"c2", [](TOF1& c) { c.SetC2(9.0); }},
         {"calibration mode", [](TOF1& c) { c.SetCalibMode(3); }}},
        {"", 4, 4}));
    rows.push_back(Row<PhysicalTOF>(
        "PhysicalTOF", [] { return CreateCalibrationConstantsPhysicalTOF(0.25, 1e-9); },
        [] { return CreateCalibrationConstantsPhysicalTOF(); },
        {{"time delay", [](PhysicalTOF& c) { c.SetTimeDelay(0.5); }},
         {"time base", [](PhysicalTOF& c) { c.SetTimeBase(2e-9); }}},
        {"", 2, 2}));
    rows.push_back(Row<TOF2>(
        "TOF2",
        [] {
            auto tof2 = CreateCalibrationConstantsFunctionalTOF2(1.0, 3e11, 0.5, -0.25, 0.125);
            tof2->SetCalibMode(12);
            return tof2;
        },
        [] { return CreateCalibrationConstantsFunctionalTOF2(); },
        {{"c0", [](TOF2& c) { c.SetC0(9.0); }},
         {"c1", [](TOF2& c) { c.SetC1(4e11); }},
         {"c2", [](TOF2& c) { c.SetC2(9.0); }},
         {"c3", [](TOF2& c) { c.SetC3(9.0); }},
         {"shift", [](TOF2& c) { As<ICalibrationConstantsFunctionalComputationShift>(c).SetShift(9.0); }},
         {"calibration mode", [](TOF2& c) { c.SetCalibMode(3); }}},
        {"", 6, 6}));
    // The FTMS functional constants take their modes from the physical values after their own.
    rows.push_back(Row<FTMS04>(
        "FTMS04",
        [] {
            auto ftms = CreateCalibrationConstantsFunctionalFTMS04(2.5, 1e8);
            ftms->SetCalibMode(4);
            ftms->SetFtmsRawMode(1);
            return ftms;
        },
        [] { return CreateCalibrationConstantsFunctionalFTMS04(); },
        {{"beta", [](FTMS04& c) { c.SetBeta(5.0); }},
         {"high frequency", [](FTMS04& c) { c.SetFreqHigh(2e8); }}},
        {TextOf(*PhysicalFTMS(4)), 7, 4}));
    rows.push_back(Row<FTMS1356>(
        "FTMS1356",
        [] {
            auto ftms = CreateCalibrationConstantsFunctionalFTMS1356(0.5, 2.5, 1e8, 5);
            ftms->SetFtmsRawMode(1);
            return ftms;
        },
        [] { return CreateCalibrationConstantsFunctionalFTMS1356(); },
        {{"alpha", [](FTMS1356& c) { c.SetAlpha(5.0); }},
         {"beta", [](FTMS1356& c) { c.SetBeta(5.0); }},
         {"high frequency", [](FTMS1356& c) { c.SetFreqHigh(2e8); }}},
        {TextOf(*PhysicalFTMS(5)), 7, 4}));
    rows.push_back(Row<PhysicalFTMSI>(
        "PhysicalFTMS", [] { return PhysicalFTMS(3); },
        [] { return CreateCalibrationConstantsPhysicalFTMS(); },
        {{"size", [](PhysicalFTMSI& c) { c.SetSize(1024); }},
         {"calibration mode", [](PhysicalFTMSI& c) { c.SetCalibMode(4); }},
         {"raw mode", [](PhysicalFTMSI& c) { c.SetFtmsRawMode(0); }},
         {"low frequency", [](PhysicalFTMSI& c) { c.SetFreqLow(20000.0); }},
         {"frequency width", [](PhysicalFTMSI& c) { c.SetFreqWidth(-1e6); }}},
        {"", 5, 5}));
    // 4 coefficients and mode, the compensation mode, then vectors of 2, 2 and 1 values. The
    // correction factors of the TOF1 form are not compared.
    rows.push_back(Row<Compensation>(
        "TOF1TemperatureCompensation",
        [] {
            return CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(1.0, 2e11, 0.5,
                                                                                   {25.5, 26.0}, {2.0}, 1);
        },
        [] { return CreateCalibrationConstantsFunctionalTOF1TemperatureCompensation(0, 1e12, 0, {}, 2); },
        {{"c0", [](Compensation& c) { As<TOF1>(c).SetC0(9.0); }},
         {"calibration mode", [](Compensation& c) { c.SetCalibMode(3); }},
         {"temperatures",
          [](Compensation& c) {
              c.SetTemperatures({25.5, 27.0});
          }},
         {"compensation mode", [](Compensation& c) { c.SetCompensationMode(3); }}},
        {"", 16, 16}));
    rows.push_back(Row<Compensation>(
        "TOF2TemperatureCompensation",
        [] {
            return CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(1.0, 2e11, 0.5, 0.25, 3.0,
                                                                                   {25.5}, {2.0, 3.0}, 3);
        },
        [] { return CreateCalibrationConstantsFunctionalTOF2TemperatureCompensation(); },
        {{"c3", [](Compensation& c) { As<TOF2>(c).SetC3(9.0); }},
         {"calibration mode", [](Compensation& c) { c.SetCalibMode(3); }},
         {"temperatures", [](Compensation& c) { c.SetTemperatures({30.0}); }},
         {"correction factors",
          [](Compensation& c) {
              c.SetCorrectionFactors({2.0, 4.0});
          }},
         {"compensation mode", [](Compensation& c) { c.SetCompensationMode(1); }}},
        {"", 17, 17}));
    return rows;
}

const std::vector<ConstantsRow>& AllRows() {
    static const std::vector<ConstantsRow> rows = Rows();
    return rows;
}

// The text readers: every constants class, and the vector form inside the texts.
const std::vector<TextCase>& TextCases() {
    static const std::vector<TextCase> cases = [] {
        std::vector<TextCase> all;
        for (const ConstantsRow& row : AllRows()) all.push_back(row.text);
        all.push_back({"DeserializeVector", "V1.0VectorDouble 3 1.5 -2 1e+300 ", 5, 5,
                       [](const std::string& text, std::string& state) {
                           std::istringstream stream(text);
                           std::vector<double> values;
                           DeserializeVector(values, stream);
                           state.clear();
                           AppendVector(state, values);
                           const std::streamoff at = stream.tellg();
                           return at < 0 ? std::string() : text.substr(static_cast<std::size_t>(at));
                       }});
        return all;
    }();
    return cases;
}

// Where each blank-separated word of the text ends.
std::vector<std::size_t> WordEnds(const std::string& text) {
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' ')) ends.push_back(i + 1);
    }
    return ends;
}

// Runs the reader; true when it raised one of the two documented error types, false when it
// returned. Any other exception fails the test.
bool Raises(const TextCase& c, const std::string& text, std::string& rest, std::string& state) {
    try {
        rest = c.read(text, state);
        return false;
    } catch (const std::runtime_error&) {
        return true;
    } catch (const std::invalid_argument&) {
        return true;
    } catch (const std::exception& other) {
        ADD_FAILURE() << c.name << " on '" << text << "' raised an undocumented error: " << other.what();
        return true;
    }
}

class ConstantsTable : public ::testing::TestWithParam<std::size_t> {
protected:
    const ConstantsRow& Row() const { return AllRows()[GetParam()]; }
};

TEST_P(ConstantsTable, TextReadsBackEqual) { Row().roundTrip(); }

TEST_P(ConstantsTable, CloneIsEqualAndIndependent) { Row().clone(); }

TEST_P(ConstantsTable, ChangingOneComparedFieldMakesThemUnequal) { Row().changes(); }

INSTANTIATE_TEST_SUITE_P(EveryClass, ConstantsTable, ::testing::Range<std::size_t>(0, AllRows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             return AllRows()[row.param].text.name;
                         });

class CalibrationTextReaders : public ::testing::TestWithParam<std::size_t> {
protected:
    const TextCase& Case() const { return TextCases()[GetParam()]; }
};

TEST_P(CalibrationTextReaders, EveryTextCutAtABlankRaisesOrGivesTheWholeTextsValues) {
    const TextCase& c = Case();
    const std::vector<std::size_t> ends = WordEnds(c.text);
    ASSERT_GE(ends.size(), c.needed) << c.name;
    std::string fullState;
    std::string fullRest;
    ASSERT_FALSE(Raises(c, c.text, fullRest, fullState)) << c.name;
    const std::size_t takenEnd = c.taken == 0 ? 0 : ends[c.taken - 1];
    EXPECT_EQ(fullRest, c.text.substr(takenEnd)) << c.name;

    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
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
            EXPECT_EQ(rest, prefix.substr(takenEnd)) << c.name << " on '" << prefix << "'";
        } else {
            ADD_FAILURE() << c.name << " refused the complete text '" << prefix << "'";
        }
    }
}

TEST_P(CalibrationTextReaders, AGarbledWordTheReaderNeedsRaises) {
    const TextCase& c = Case();
    for (const char* garbage : {"x", "#", "--1", "\x01", "+-1"}) {
        const std::vector<std::size_t> ends = WordEnds(c.text);
        std::size_t begin = 0;
        for (std::size_t w = 0; w < c.needed; ++w) {
            while (c.text[begin] == ' ') ++begin;
            const std::string garbled = c.text.substr(0, begin) + garbage + c.text.substr(ends[w]);
            std::string rest;
            std::string state;
            EXPECT_TRUE(Raises(c, garbled, rest, state))
                << c.name << " accepted word " << w << " garbled as '" << garbage << "': " << garbled;
            begin = ends[w];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReader, CalibrationTextReaders,
                         ::testing::Range<std::size_t>(0, TextCases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& reader) {
                             return TextCases()[reader.param].name;
                         });

}  // namespace
