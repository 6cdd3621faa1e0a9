#include "backends/voxen/frontend/type_extractor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "omra/src/omrabase/omra_exception.h"

using namespace QORV::OMRA;
using namespace QORV::OMRA::VOXEN;

namespace {

/// The record an extractor stores, after the given default text.
template <class T>
ParameterDefinitionRecord<T> StoredRecord(const std::string& baseType, int dimension,
                                          const std::string& defaultText) {
    const auto extractor = ITypeExtractor::Factory(baseType, dimension, 7, "KEY");
    extractor->SetDefaultValue(defaultText);
    VoxenDefinitionMaps maps;
    EXPECT_TRUE(extractor->AddToDefinitionMap(maps));
    return maps.Of<T>().at(7);
}

template <class T>
void ExpectDefault(const std::string& baseType, int dimension, const std::string& text, const T& expected) {
    const ParameterDefinitionRecord<T> record = StoredRecord<T>(baseType, dimension, text);
    T value{};
    EXPECT_EQ(record.GetDefaultValue(value), ParameterAccessDone) << baseType << " \"" << text << '"';
    EXPECT_EQ(value, expected) << baseType << " \"" << text << '"';
}

}  // namespace

TEST(TypeExtractorFactory, BaseTypeAndDimensionChooseTheValueType) {
    const struct {
        const char* baseType;
        int dimension;
        int type;
    } cases[] = {
        {"bool", 0, 1},   {"int", 0, 1},    {"enum", 0, 1},    {"float", 0, 2},
        {"double", 0, 2}, {"string", 0, 3}, {"bool", 1, 16},   {"int", 1, 16},
        {"enum", 1, 16},  {"float", 1, 32}, {"double", 1, 32}, {"string", 1, 48},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ITypeExtractor::Factory(c.baseType, c.dimension, 1, "K")->GetType(), c.type)
            << c.baseType << ' ' << c.dimension;
    }
}

TEST(TypeExtractorFactory, RejectsUnknownBaseTypesAndDimensions) {
    const struct {
        const char* baseType;
        int dimension;
        const char* message;
    } cases[] = {
        {"Int", 0, "ITypeExtractor::Factory"},  // names are compared exactly
        {"x", 0, "ITypeExtractor::Factory"},
        {"", 0, "ITypeExtractor::Factory"},
        {"x", 1, "could not determine type of parameter"},
        {"int", 2, "could not determine type of parameter"},
        {"int", -1, "could not determine type of parameter"},  // a type without "dimension"
        {"x", 2, "could not determine type of parameter"},
    };
    for (const auto& c : cases) {
        try {
            (void)ITypeExtractor::Factory(c.baseType, c.dimension, 1, "K");
            ADD_FAILURE() << c.baseType << ' ' << c.dimension << " was accepted";
        } catch (const COMRAFactoryException& e) {
            EXPECT_EQ(e.GetErrorCode(), 3) << c.baseType << ' ' << c.dimension;
            EXPECT_EQ(e.GetMessage(), c.message) << c.baseType << ' ' << c.dimension;
        }
    }
}

TEST(TypeExtractor, ScalarsCarryTheirDisplayFormatListsNone) {
    std::string format;
    EXPECT_EQ(StoredRecord<int32_t>("enum", 0, "").GetFormat(format), ParameterAccessDone);
    EXPECT_EQ(format, "%d");
    EXPECT_EQ(StoredRecord<double>("float", 0, "").GetFormat(format), ParameterAccessDone);
    EXPECT_EQ(format, "%0.0f");
    EXPECT_EQ(StoredRecord<std::string>("string", 0, "").GetFormat(format), ParameterAccessDone);
    EXPECT_EQ(format, "%s");
    EXPECT_EQ(StoredRecord<std::vector<double>>("double", 1, "").GetFormat(format), ParameterAccessNotSet);
}

TEST(TypeExtractor, DefaultTextsParsePerValueType) {
    ExpectDefault<int32_t>("bool", 0, "YES", 1);
    ExpectDefault<int32_t>("bool", 0, "no", 0);
    ExpectDefault<int32_t>("bool", 0, "XSFALSE", 0);
    ExpectDefault<int32_t>("int", 0, " 42abc", 42);
    // Texts that are no number: 0, and the default still counts as given.
    ExpectDefault<int32_t>("int", 0, "zz", 0);
    ExpectDefault<int32_t>("int", 0, "", 0);
    ExpectDefault<int32_t>("int", 0, "99999999999", 0);
    ExpectDefault<double>("double", 0, " -2.5e1", -25.0);
    ExpectDefault<double>("double", 0, "abc", 0.0);
    ExpectDefault<std::string>("string", 0, " <abc>", std::string("abc"));
    ExpectDefault<std::string>("string", 0, "", std::string());
    ExpectDefault<std::vector<double>>("double", 1, "(0..2)\n1.5 2 3", {1.5, 2.0, 3.0});
    ExpectDefault<std::vector<double>>("double", 1, "1.5 2 3", {});  // no "(0..N)" header
    ExpectDefault<std::vector<int32_t>>("int", 1, " (0..2)\n4 -5 6 x 7", {4, -5, 6});
    ExpectDefault<std::vector<int32_t>>("int", 1, "4 5", {});
    ExpectDefault<std::vector<std::string>>("string", 1, "(0..1) <a> b", {"<a>", "b"});
}

TEST(TypeExtractor, OnlyIntRecordsTakeAnEnumeration) {
    const ITypeExtractor::Enumeration labels = {{0, "low"}, {1, "mid"}, {2, "high"}};
    VoxenDefinitionMaps maps;
    for (const auto& [baseType, dimension, id] :
         {std::tuple{"enum", 0, 1}, {"double", 0, 2}, {"int", 1, 3}}) {
        const auto extractor = ITypeExtractor::Factory(baseType, dimension, id, "K" + std::to_string(id));
        extractor->SetEnumeration(labels);
        ASSERT_TRUE(extractor->AddToDefinitionMap(maps));
    }
    IntEnumeration enumeration;
    ASSERT_EQ(maps.ints.at(1).GetEnumeration(enumeration), ParameterAccessDone);
    EXPECT_EQ(enumeration, labels);
    EXPECT_EQ(maps.doubles.at(2).GetFlags() & ParameterDefinitionFlagEnumeration, 0u);
    EXPECT_EQ(maps.intLists.at(3).GetFlags() & ParameterDefinitionFlagEnumeration, 0u);
}

TEST(TypeExtractor, ASecondRecordForAnIdKeepsTheFirstButListsBothNames) {
    VoxenDefinitionMaps maps;
    ParameterDefinitionCollectionAllTypes collection;
    const auto first = ITypeExtractor::Factory("double", 0, 5, "FIRST");
    first->SetDisplayName("first");
    const auto second = ITypeExtractor::Factory("double", 0, 5, "SECOND");
    second->SetDisplayName("second");

    EXPECT_TRUE(first->AddToDefinitionMap(maps));
    first->AddToCollection(collection);
    EXPECT_FALSE(second->AddToDefinitionMap(maps));
    second->AddToCollection(collection);

    std::string displayName;
    ASSERT_EQ(maps.doubles.at(5).GetDisplayName(displayName), ParameterAccessDone);
    EXPECT_EQ(displayName, "first");
    EXPECT_EQ(collection.doubles, (ParameterDefinitionCollectionAllTypes::List{{"FIRST", 5}, {"SECOND", 5}}));
    EXPECT_TRUE(collection.ints.empty());
}
