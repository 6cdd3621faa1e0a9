#pragma once
// The outside checkers the suite runs over what the program writes, as users' tools would read
// it: xmllint with the schemas of Debian's openms-common, and OpenMS's FileInfo (Debian topp) for
// the PSI semantic rules of mzML. scripts/install-deps.sh installs them.
//
// A check whose checker is missing cannot run, and must not pass unnoticed: ValidatorsAvailable
// marks the running test skipped with the reason (the test goes on with its other checks and
// is reported as skipped when they pass), or, where LUMIVANE_REQUIRE_VALIDATORS is 1 (the CI
// entry point .ci/run sets it), fails the test with that reason.
//
//   if (ValidatorsAvailable({kXmllint, kMzXmlSchema})) {
//       EXPECT_TRUE(PassesMzXmlSchema(file, scratch));
//   }

#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumivane {
namespace test {

inline constexpr char kXmllint[] = "/usr/bin/xmllint";
inline constexpr char kFileInfo[] = "/usr/bin/FileInfo";
inline constexpr char kMzXmlSchema[] = "/usr/share/openms/SCHEMAS/mzXML_2_1.xsd";
inline constexpr char kMzMlSchema[] = "/usr/share/openms/SCHEMAS/mzML_1_10.xsd";
inline constexpr char kMzDataSchema[] = "/usr/share/openms/SCHEMAS/mzData_1_05.xsd";
inline constexpr char kDebianPsiMs[] = "/usr/share/openms/CV/psi-ms.obo";
inline constexpr char kDebianUnits[] = "/usr/share/openms/CV/unit.obo";

/// True when LUMIVANE_REQUIRE_VALIDATORS is "1": a missing checker is then a failure.
bool ValidatorsRequired();

/// Empty when every file exists; otherwise a text naming each missing one with the Debian
/// package that brings it.
std::string MissingValidators(std::initializer_list<const char*> files);

/// True when every file exists. Otherwise false, after marking the running test skipped (or
/// failed, where validators are required) with the text of MissingValidators.
bool ValidatorsAvailable(std::initializer_list<const char*> files);

/// What is wrong with the nesting of the scans of the mzXML document `text`, empty when nothing
/// is: a scan may nest only in a scan of a lower MS level, every end tag closes a scan, and every
/// scan is closed. Every reader takes a nested scan for an MS/MS scan of the one around it.
std::string MzXmlNestingFault(const std::string& text);

/// (num, num of the enclosing scan or 0) of every scan of the mzXML document `text`, in order.
std::vector<std::pair<int, int>> MzXmlScanNesting(const std::string& text);

/// num to the precursorIntensity of every scan of the mzXML document `text` that has a precursor.
std::map<int, std::string> MzXmlPrecursorIntensities(const std::string& text);

/// Checks the nesting of every mzXML file (named *.mzXML, in any case) below `folder`, and fails
/// the running test for each whose nesting is wrong. TempFolder runs it on what a test leaves, so
/// every mzXML a test writes is checked.
void CheckMzXmlNestingBelow(const std::filesystem::path& folder);

}  // namespace test
}  // namespace lumivane
