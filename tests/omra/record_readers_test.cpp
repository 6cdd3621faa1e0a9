// Every reader of a stored record, run over every kind of input stream and both size widths as
// one table: the written record reads back equal (and rewrites to the same bytes), and every
// truncated prefix fails with the stream's end-of-data failure, never a crash, never a silent
// success and never another error.
//
// A new record reader is one more row in Records().

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/gvl/src/generic/binary_buffer.h"
#include "foundation/gvl/src/generic/date_time.h"
#include "foundation/gvl/src/generic/guid.h"
#include "foundation/gvl/src/generic/heap_binary.h"
#include "foundation/gvl/src/generic/magic_number.h"
#include "foundation/gvl/src/generic/record_framing.h"
#include "foundation/gvl/src/generic/version_number.h"
#include "omra/src/omrageneric/calibration_information.h"
#include "omra/src/omrageneric/enhanced_msms_data.h"
#include "omra/src/omrageneric/parameter_value_collection.h"
#include "omra/src/omrageneric/spectrum_type_key.h"
#include "tests/support/omra_records.h"
#include "tests/support/record_streams.h"
#include "tests/support/temp_folder.h"

using namespace QORV::GVL::GENERIC;
using namespace QORV::OMRA;
using lumivane::test::FailsAtEndOfData;
using lumivane::test::ForEachTruncatedPrefix;
using lumivane::test::MakeFilledCalibrationInformation;
using lumivane::test::MakeMsmsNode;
using lumivane::test::MakeMsmsTree;
using lumivane::test::NameOf;
using lumivane::test::StreamKind;
using lumivane::test::StreamOver;
using lumivane::test::TempFolder;

namespace {

// The record's type is hidden inside the two functions, so rows for unrelated types fit in one
// vector and the tests below need no templates.
struct RecordRow {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest requires.
    std::string name;
    /// Writes the row's record.
    std::function<void(OBinaryBase&)> write;
    /// Reads one record, checks it against the written one where the record can be compared,
    /// and writes what it read to the second stream.
    std::function<void(IBinaryBase&, OBinaryBase&)> readAndRewrite;
    /// The form exists only with 4-byte sizes (its readers refuse the 8-byte width).
    bool narrowOnly = false;
};

// The answer is false unless the specialization below matches. It tells only whether == compiles,
// not what it compares: a shared pointer would answer true, which is why such records go through
// SharedRow.
template <class T, class = void>
struct HasEquality : std::false_type {};
// When == compiles, void_t yields void and matches the default argument, so this version is
// chosen. When it does not, the specialization drops out without a compile error.
template <class T>
struct HasEquality<T, std::void_t<decltype(std::declval<const T&>() == std::declval<const T&>())>>
    : std::true_type {};

/// A row for `value`: `write(out, value)` stores it, `read(in)` returns what it reads. Values
/// with == are compared as well as rewritten.
template <class T, class Write, class Read>
RecordRow Row(std::string name, T value, Write write, Read read) {
    constexpr bool kCompare = HasEquality<T>::value;
    // The lambdas capture by copy because the row outlives this call: it ends up in a table that
    // lives as long as the program.
    return {std::move(name), [value, write](OBinaryBase& out) { write(out, value); },
            [value, write, read](IBinaryBase& in, OBinaryBase& again) {
                const T got = read(in);
                // The comparison must be dropped at compile time, because a plain if would still
                // need == to exist for T.
                if constexpr (kCompare) {
                    EXPECT_TRUE(got == value) << "the record read back differs";
                }
                write(again, got);
            }};
}

/// A row for shared records (their == compares pointers): compared by their rewritten bytes.
template <class T, class Write, class Read>
RecordRow SharedRow(std::string name, T value, Write write, Read read) {
    // The value is captured for writing only. A record read back is a new object, so comparing
    // pointers would fail even for equal contents.
    return {std::move(name), [value, write](OBinaryBase& out) { write(out, value); },
            [write, read](IBinaryBase& in, OBinaryBase& again) { write(again, read(in)); }};
}

/// A row for a record with Serialize / Deserialize members.
template <class T>
RecordRow SelfRow(std::string name, T value) {
    // Deserialize fills an existing object, so T needs a default constructor; the filled object is
    // then returned by value like any other row's.
    return Row(
        std::move(name), std::move(value), [](OBinaryBase& out, const T& v) { v.Serialize(out); },
        [](IBinaryBase& in) {
            T v;
            v.Deserialize(in);
            return v;
        });
}

template <class T>
T ReadWith(IBinaryBase& in) {
    T v{};
    in >> v;
    return v;
}

// Collection must be named by the caller, since it cannot be deduced from a braced list. Going
// through value_type lets the pairs be written as plain braces.
template <class Collection>
Collection MakeCollection(std::initializer_list<typename Collection::value_type> pairs) {
    Collection collection;
    for (const auto& pair : pairs) collection.push_back(pair);
    return collection;
}

// A row's position in this vector is what the test parameters carry, so the rows are complete and
// in their final order before any parameter is made.
std::vector<RecordRow> Records() {
    using CalibrationPtr = std::shared_ptr<ICalibrationInformationBase>;
    const auto writeCalibration = [](OBinaryBase& out, const CalibrationPtr& info) {
        WriteCalibrationInformationBase(out, info);
    };
    const auto writeText = [](OBinaryBase& out, const std::string& text) { out << text; };
    const CDateTime stamp(2019, 3, 5, 14, 7, 9, 250);

    auto base = std::make_shared<CalibrationInformationBaseImpl>();
    base->SetTextItem8("x");
    base->SetRealItem2(2.0);
    base->SetMSMSLevel(2);
    CalibrationInformationMap map;
    // The map gets one key made of wildcards with a fresh record, and one fully specified key with
    // a filled record, so both kinds of entry go through the map's reader.
    map[SpectrumTypeKey(254, 254, 254, 0)] = CreateCalibrationInformationCommon();
    map[SpectrumTypeKey(0, 1, 2, 3)] = MakeFilledCalibrationInformation();

    std::vector<RecordRow> rows;
    // ---- base stored forms
    rows.push_back(Row(
        "Magic", CDateTime::Magic(), [](OBinaryBase& out, const CMagicNumber& m) { out << m; },
        [](IBinaryBase& in) {
            in >> CDateTime::Magic();
            // The read takes the expected magic number and hands no value back, so the same
            // constant is returned and == holds by itself. What this row really tests is where the
            // reader stops and how it fails on cut data.
            return CDateTime::Magic();
        }));
    rows.push_back(Row(
        "Version", CVersionNumber(1, 2), [](OBinaryBase& out, const CVersionNumber& v) { out << v; },
        ReadWith<CVersionNumber>));
    rows.push_back(Row(
        "ExpectedVersion", CVersionNumber(1, 2), [](OBinaryBase& out, const CVersionNumber& v) { out << v; },
        [](IBinaryBase& in) {
            in >> CVersionNumber(1, 2);
            // As in the Magic row, this is the expected version and not one taken from the stream.
            return CVersionNumber(1, 2);
        }));
    // With a count of 0 no elements have to follow, so the header alone is a complete record and
    // the stream ends right after it.
    rows.push_back(Row(
        "CollectionHeader", uint32_t{0},
        [](OBinaryBase& out, uint32_t count) { WriteCollectionHeader(out, CArrayMagic(), count); },
        [](IBinaryBase& in) { return ReadCollectionHeader(in, CArrayMagic(), 8); }));
    // This form is put together by hand: magic number, a 4-byte length of 3, then the characters
    // one by one. It shares its reader with the CStringAscii row, so that reader must accept both
    // stored forms.
    rows.push_back(Row(
        "StdStringAscii", std::string("abc"),
        [](OBinaryBase& out, const std::string& text) {
            out << StdStringAsciiMagic() << static_cast<uint32_t>(text.size());
            for (const char c : text) out << c;
        },
        ReadWith<std::string>));
    // Marks the row pushed just before, so nothing may be inserted between the two statements.
    rows.back().narrowOnly = true;
    rows.push_back(Row("CStringAscii", std::string("abc"), writeText, ReadWith<std::string>));
    // Stores the same text in the same way as the CStringAscii row, but reads it through
    // ReadCString instead of the stream operator.
    rows.push_back(Row("CString", std::string("abc"), writeText, [](IBinaryBase& in) {
        std::string text;
        ReadCString(in, text);
        return text;
    }));
    rows.push_back(Row(
        "CBinaryBlock", CBinary(std::string("\x01\x02\x03", 3)),
        [](OBinaryBase& out, const CBinary& b) { out << b; }, ReadWith<CBinary>));
    // The empty text in the middle checks a length of zero between other elements. The element
    // count in the name, 3 or 2, keeps the two rows' test names apart.
    for (const auto& texts :
         {std::vector<std::string>{"ab", "", "xyz"}, std::vector<std::string>{"a", "bc"}}) {
        rows.push_back(Row(
            "CStringArray" + std::to_string(texts.size()), texts,
            [](OBinaryBase& out, const std::vector<std::string>& v) { out << v; },
            ReadWith<std::vector<std::string>>));
    }
    rows.push_back(Row(
        "CDateTime", stamp, [](OBinaryBase& out, const CDateTime& d) { out << d; }, ReadWith<CDateTime>));
    // The second value is negative, so its sign has to survive being stored.
    rows.push_back(Row(
        "CDateTimeTZI", CDateTimeTZI(stamp, int16_t{-330}),
        [](OBinaryBase& out, const CDateTimeTZI& d) { out << d; }, ReadWith<CDateTimeTZI>));
    rows.push_back(Row(
        "CGuid", CGuid("00112233-4455-6677-8899-aabbccddeeff"),
        [](OBinaryBase& out, const CGuid& g) { out << g; }, ReadWith<CGuid>));

    // ---- data-access records
    rows.push_back(Row(
        "SpectrumTypeKey", SpectrumTypeKey(1, 2, 3, 4),
        [](OBinaryBase& out, const SpectrumTypeKey& key) { WriteSpectrumTypeKey(out, key); },
        [](IBinaryBase& in) {
            SpectrumTypeKey key;
            ReadSpectrumTypeKey(in, key);
            return key;
        }));
    rows.push_back(SelfRow("EnhancedMSMSDataNode", MakeMsmsNode(3)));
    rows.push_back(SelfRow("EnhancedMSMSData", MakeMsmsTree()));
    rows.push_back(SelfRow("EnhancedMSMSDataEx", EnhancedMSMSDataEx(MakeMsmsTree())));
    // The pointer is converted to the base type so that it fits writeCalibration. This row and the
    // next use one reader for two classes, so the stored data has to tell it which one to build.
    rows.push_back(SharedRow("CalibrationInformationBase", CalibrationPtr(base), writeCalibration,
                             [](IBinaryBase& in) { return ReadCalibrationInformation(in); }));
    rows.push_back(SharedRow("CalibrationInformationCommon",
                             CalibrationPtr(MakeFilledCalibrationInformation()), writeCalibration,
                             [](IBinaryBase& in) { return ReadCalibrationInformation(in); }));
    rows.push_back(SharedRow(
        "CalibrationInformationMap", map,
        [](OBinaryBase& out, const CalibrationInformationMap& m) { WriteCalibrationInformationMap(out, m); },
        [](IBinaryBase& in) { return ReadCalibrationInformationMap(in); }));
    rows.push_back(SelfRow("ParameterValuesInt32",
                           MakeCollection<ParameterValueCollectionEx<int32_t>>({{1, -5}, {2, 7}})));
    rows.push_back(
        SelfRow("ParameterValuesReal64", MakeCollection<ParameterValueCollectionEx<double>>({{3, 0.5}})));
    // The vector under key 9 is empty and comes last, so the record ends with a length of zero and
    // no elements after it.
    rows.push_back(SelfRow(
        "ParameterValuesVecReal64",
        MakeCollection<ParameterValueCollectionEx<std::vector<double>>>({{4, {1.5, -2.25}}, {9, {}}})));
    return rows;
}

// Built once on first use and shared by the parameter list, the test names and the tests, so an
// index means the same row in all three.
const std::vector<RecordRow>& AllRecords() {
    static const std::vector<RecordRow> rows = Records();
    return rows;
}

using TableParam = std::tuple<std::size_t, StreamKind, int32_t>;

class RecordReaderTable : public ::testing::TestWithParam<TableParam> {
protected:
    const RecordRow& Record() const { return AllRecords()[std::get<0>(GetParam())]; }
    StreamKind Kind() const { return std::get<1>(GetParam()); }
    int32_t Flags() const { return std::get<2>(GetParam()); }

    // The flags must be set before writing, because they decide the width of the sizes as the
    // bytes go out. The reading side is given the same flags.
    std::vector<uint8_t> Written() const {
        OHeapBinary out;
        out.FormatFlags = Flags();
        Record().write(out);
        return out.GetBytes();
    }

    // GoogleTest makes a new fixture for each test, so one test's record.bin never meets
    // another's.
    TempFolder m_folder;
};

TEST_P(RecordReaderTable, ReadsBackWhatWasWritten) {
    const std::vector<uint8_t> whole = Written();
    ASSERT_FALSE(whole.empty());
    StreamOver stream(Kind(), whole, Flags(), m_folder.Path() / "record.bin");
    OHeapBinary again;
    again.FormatFlags = Flags();
    Record().readAndRewrite(stream.In(), again);
    // Equal values do not show that the whole record was consumed; a reader that left bytes at the
    // end would put whatever follows it in a stream out of step.
    EXPECT_TRUE(stream.In().doIsEOF()) << "the reader stopped before the end of its record";
    // For shared rows this is the only check of the contents, as they are not compared by value.
    EXPECT_EQ(again.GetBytes(), whole) << "the record read back writes other bytes";
}

TEST_P(RecordReaderTable, EveryTruncatedPrefixFailsAtTheEndOfData) {
    const std::vector<uint8_t> whole = Written();
    ASSERT_FALSE(whole.empty());
    ForEachTruncatedPrefix(whole, [&](std::vector<uint8_t> prefix) {
        // Taken before the prefix is moved into the stream on the next line, after which its size
        // can no longer be relied on.
        const std::size_t length = prefix.size();
        StreamOver stream(Kind(), std::move(prefix), Flags(), m_folder.Path() / "record.bin");
        OHeapBinary again;
        // The read is expected to throw before anything is written to the second stream, which is
        // there only because the row's function takes one.
        EXPECT_TRUE(FailsAtEndOfData(Kind(), [&] { Record().readAndRewrite(stream.In(), again); }))
            << "cut to " << length << " of " << whole.size() << " bytes";
    });
}

// Joins the row's name, the stream kind and the width, so a failing test names its case and no two
// parameters share a name.
std::string TableName(const ::testing::TestParamInfo<TableParam>& info) {
    return AllRecords()[std::get<0>(info.param)].name + "_" + NameOf(std::get<1>(info.param)) +
           (std::get<2>(info.param) == BinaryBase::StorageAlignment64 ? "_Wide" : "_Narrow");
}

// Record kind x stream kind x size width.
std::vector<TableParam> TableParams() {
    std::vector<TableParam> params;
    for (std::size_t row = 0; row < AllRecords().size(); ++row) {
        for (const StreamKind kind :
             {StreamKind::Heap, StreamKind::Unsized, StreamKind::File, StreamKind::History}) {
            params.emplace_back(row, kind, BinaryBase::StorageAlignment32);
            // A usual row gives 4 stream kinds x 2 widths = 8 tests; a narrow-only row gives 4.
            if (!AllRecords()[row].narrowOnly) params.emplace_back(row, kind, BinaryBase::StorageAlignment64);
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(AllRecords, RecordReaderTable, ::testing::ValuesIn(TableParams()), TableName);

}  // namespace
