/*
 * Reads converted mzXML and mzML files into plain structures, runs programs as child processes and
 * compares folder contents. The readers report what they find wrong as non-fatal gtest failures
 * and still return a document, so a test goes on with whatever could be read. ReadCheckedMzXml
 * keeps the raw text beside the parsed tree because the index offsets and the digest refer to
 * bytes, not elements. The schema checks run xmllint through RunProgram, which passes through
 * RunProgramWith to SpawnProgram. Each run uses fixed file names in its scratch folder, so runs
 * that overlap need separate folders.
 */
#include "tests/app/kvf_conversion_support.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

// POSIX leaves this declaration to the program. SpawnProgram passes it on so that the child
// inherits this process's environment.
extern char** environ;

namespace lumivane {
namespace test {

namespace {

/// The decoded big-endian values of a base64 peak text.
std::vector<double> DecodeBigEndian(const std::string& base64, int precision) {
    std::string bytes;
    // The `true` pumps the whole input inside the constructor, so `bytes` is complete after this
    // statement. The source owns the filters made with new and deletes them.
    CryptoPP::StringSource source(base64, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    // Any precision other than 64 is read as 32 bits, including the 0 that a missing attribute
    // gives.
    const std::size_t width = precision == 64 ? 8 : 4;
    EXPECT_EQ(bytes.size() % (2 * width), 0u) << "the peaks hold half a pair";
    std::vector<double> values;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        uint64_t bits = 0;
        // The first byte ends up highest, whatever the host's byte order: 3F 80 00 00 becomes
        // 0x3F800000, which is 1.0f.
        for (std::size_t k = 0; k < width; ++k) bits = bits << 8 | static_cast<unsigned char>(bytes[at + k]);
        if (width == 8) {
            double v = 0.0;
            // memcpy turns the bit pattern into a floating-point value without breaking the
            // aliasing rules, as a pointer cast would.
            std::memcpy(&v, &bits, sizeof v);
            values.push_back(v);
        } else {
            const auto narrow = static_cast<uint32_t>(bits);
            float v = 0.0f;
            std::memcpy(&v, &narrow, sizeof v);
            values.push_back(static_cast<double>(v));
        }
    }
    return values;
}

// Adds scans in document order, each parent ahead of its children, and descends to any depth of
// nesting. `parentNum` is 0 for the scans directly below msRun.
void CollectScans(const pugi::xml_node& parent, int32_t parentNum, MzXmlDocument& doc) {
    for (const pugi::xml_node& node : parent.children("scan")) {
        MzXmlScan scan;
        for (const pugi::xml_attribute& a : node.attributes()) scan.attributes[a.name()] = a.value();
        scan.num = node.attribute("num").as_int();
        scan.parentNum = parentNum;
        // The m/z stays text, so a test can compare the digits exactly as they were written. A
        // scan without this element keeps both strings empty.
        if (const pugi::xml_node precursor = node.child("precursorMz")) {
            scan.precursorMz = precursor.text().get();
            scan.precursorIntensity = precursor.attribute("precursorIntensity").value();
        }
        // A missing element yields a null pugixml node, whose attributes and text read as empty.
        // The checks below then fail without a crash, and the scan is stored without peaks.
        const pugi::xml_node peaks = node.child("peaks");
        EXPECT_TRUE(peaks) << "scan " << scan.num << " has no peaks element";
        scan.precision = peaks.attribute("precision").as_int();
        EXPECT_STREQ(peaks.attribute("byteOrder").value(), "network");
        EXPECT_STREQ(peaks.attribute("pairOrder").value(), "m/z-int");
        const std::vector<double> values = DecodeBigEndian(peaks.text().get(), scan.precision);
        // Values alternate between m/z and intensity. The bound i + 1 drops a last m/z that has no
        // partner: five values give two pairs.
        for (std::size_t i = 0; i + 1 < values.size(); i += 2)
            scan.peaks.emplace_back(values[i], values[i + 1]);
        // Copied out because the scan is moved into the list before its children are collected.
        const int32_t num = scan.num;
        doc.scans.push_back(std::move(scan));
        CollectScans(node, num, doc);
    }
}

/// Base64, then zlib when `compressed`, then little-endian floats of `width` bytes.
std::vector<double> DecodeMzMlArray(const std::string& base64, bool compressed, std::size_t width) {
    std::string bytes;
    CryptoPP::StringSource source(base64, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
    if (compressed) {
        // uncompress cannot enlarge its buffer, so the room is set generously beforehand: 300
        // compressed bytes get 20,224. An array that needs more returns an error and fails the
        // check below.
        uLongf size = static_cast<uLongf>(bytes.size() * 64 + 1024);
        std::string out(size, '\0');
        const int status =
            uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
        EXPECT_EQ(status, Z_OK) << "an array does not inflate";
        // On success uncompress has replaced `size` with the real length. On failure the buffer is
        // emptied, so no partly inflated numbers reach the caller.
        out.resize(status == Z_OK ? size : 0);
        bytes = std::move(out);
    }
    EXPECT_EQ(bytes.size() % width, 0u);
    std::vector<double> values;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        uint64_t bits = 0;
        // Walks from the last byte to the first, since mzML arrays are little-endian: 00 00 80 3F
        // becomes 0x3F800000, or 1.0f. The test `k-- > 0` lets an unsigned counter reach index 0
        // and stop.
        for (std::size_t k = width; k-- > 0;) bits = bits << 8 | static_cast<unsigned char>(bytes[at + k]);
        if (width == 8) {
            double v = 0.0;
            std::memcpy(&v, &bits, sizeof v);
            values.push_back(v);
        } else {
            const auto narrow = static_cast<uint32_t>(bits);
            float v = 0.0f;
            std::memcpy(&v, &narrow, sizeof v);
            values.push_back(static_cast<double>(v));
        }
    }
    return values;
}

// Looks at the node's direct cvParam children only, not at terms deeper in the tree.
bool HasTerm(const pugi::xml_node& node, const char* accession) {
    for (const pugi::xml_node& term : node.children("cvParam")) {
        if (std::string(term.attribute("accession").value()) == accession) return true;
    }
    return false;
}

}  // namespace

MzMlDocument ReadMzMl(const std::filesystem::path& file) {
    MzMlDocument doc;
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_file(file.c_str());
    EXPECT_TRUE(parsed) << file << ": " << parsed.description();
    // The parse failure is already reported, so the caller receives an empty document.
    if (!parsed) return doc;
    // With any other document element this is a null node, the loops below find nothing and the
    // document stays empty.
    const pugi::xml_node root = xml.child("mzML");
    for (const pugi::xml_node& source :
         root.child("fileDescription").child("sourceFileList").children("sourceFile")) {
        // Entries are keyed by id, so a repeated id overwrites the location and name of the
        // earlier one.
        auto& entry = doc.sourceFiles[source.attribute("id").value()];
        entry["location"] = source.attribute("location").value();
        entry["name"] = source.attribute("name").value();
        for (const pugi::xml_node& term : source.children("cvParam")) {
            if (std::string(term.attribute("accession").value()) == "MS:1000569")
                entry["sha1"] = term.attribute("value").value();
        }
    }
    for (const pugi::xml_node& node : root.child("run").child("spectrumList").children("spectrum")) {
        MzMlSpectrum spectrum;
        spectrum.id = node.attribute("id").value();
        for (const pugi::xml_node& term : node.children("cvParam")) {
            const std::string accession = term.attribute("accession").value();
            // MS:1000511 is the MS level, and the next two terms mark positive and negative scans.
            // A spectrum with neither polarity term keeps the member's initial value.
            if (accession == "MS:1000511") spectrum.msLevel = term.attribute("value").as_int();
            if (accession == "MS:1000130") spectrum.polarity = "+";
            if (accession == "MS:1000129") spectrum.polarity = "-";
        }
        // The ions of all precursors go into one list in document order, so the division between
        // precursors is not kept.
        for (const pugi::xml_node& precursor : node.child("precursorList").children("precursor")) {
            for (const pugi::xml_node& ion : precursor.child("selectedIonList").children("selectedIon")) {
                for (const pugi::xml_node& term : ion.children("cvParam")) {
                    if (std::string(term.attribute("accession").value()) == "MS:1000744")
                        spectrum.selectedIonMz.push_back(term.attribute("value").as_double());
                }
            }
        }
        for (const pugi::xml_node& array : node.child("binaryDataArrayList").children("binaryDataArray")) {
            // Each array states its own encoding: MS:1000574 is zlib compression and MS:1000523 is
            // 64-bit floats. Without the latter the width is taken as 4 bytes.
            const bool compressed = HasTerm(array, "MS:1000574");
            const std::size_t width = HasTerm(array, "MS:1000523") ? 8 : 4;
            std::vector<double> values =
                DecodeMzMlArray(array.child("binary").text().get(), compressed, width);
            // MS:1000514 marks the m/z array and MS:1000515 the intensities. An array with neither
            // term is decoded, and so checked, but not kept.
            if (HasTerm(array, "MS:1000514")) spectrum.mz = std::move(values);
            if (HasTerm(array, "MS:1000515")) spectrum.intensities = std::move(values);
        }
        doc.spectra.push_back(std::move(spectrum));
    }
    return doc;
}

std::filesystem::path LumivaneExecutable() { return LMV_LUMIVANE_EXECUTABLE; }

std::filesystem::path GoldenFinishedAnalysis() {
    return std::filesystem::path(LMV_KVF_GOLDEN_DIR) / "finished";
}

// Returns the error number of posix_spawn, 0 on success, and does not set up a wait: the caller
// must reap the child.
int SpawnProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const posix_spawn_file_actions_t* actions, const std::vector<int>& atDefault, pid_t* child) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers lead into the strings of `words`, so that vector has to be complete before the
    // first one is taken and must live until the spawn. The copies also supply the writable char*
    // that argv asks for.
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // A signal that this process ignores would stay ignored in the new program, so the listed ones
    // are put back to their defaults.
    for (const int signalNumber : atDefault) sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawn disregards both signal sets stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    // posix_spawn does not search PATH, so `program` has to be a path that leads to the
    // executable.
    const int spawned = posix_spawn(child, argv[0], actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& scratch) {
    // An empty input gives the child a stdin that is at its end at once, and the empty path leaves
    // it in this process's working folder.
    return RunProgramWith(program, args, scratch, std::string(), std::filesystem::path());
}

ProgramRun RunProgramWith(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const std::filesystem::path& scratch, const std::string& input,
                          const std::filesystem::path& workingFolder,
                          const std::function<void(pid_t)>& whileRunning) {
    const std::string inPath = (scratch / "child.in").string();
    {
        // The block closes the stream, which puts all of the input in the file before the child
        // opens it.
        std::ofstream in(inPath, std::ios::binary | std::ios::trunc);
        in << input;
    }
    // Output goes to files and not to pipes: a child that writes a lot cannot stall on a full pipe
    // while this process waits for it to end.
    const std::string outPath = (scratch / "child.out").string();
    const std::string errPath = (scratch / "child.err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The child meets a file-size limit, a closed pipe and the signals that stop a run as a
    // user's interactive shell hands them over: at their defaults and unblocked, whatever this
    // process does with them.
    pid_t child = 0;
    const int spawned =
        SpawnProgram(program, args, &actions, {SIGXFSZ, SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM}, &child);
    // Released ahead of the check below, so the throwing path frees them too.
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error and need not set errno, so the text comes from `spawned`.
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(spawned));

    // Runs between start and wait. Even if the child has already ended, its pid cannot be reused
    // until waitpid collects it, so the callback may signal it.
    if (whileRunning) whileRunning(child);
    int status = 0;
    // A signal handled in this process can interrupt the wait with EINTR, in which case the child
    // is still to be collected.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ProgramRun run;
    // An exit status lies between 0 and 255, so -1 stands apart from all of them and means that
    // the child did not exit normally, for example because a signal killed it.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadBytes(outPath);
    run.err = ReadBytes(errPath);
    std::filesystem::remove(inPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

FolderContent ReadFolder(const std::filesystem::path& folder) {
    FolderContent content;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Names are relative and use forward slashes, such as sub/file.txt, so the contents of two
        // folders can be compared by name.
        const std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
        // An entry that is not a regular file is kept with a fixed marker, so that even an empty
        // folder counts as content.
        content[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : std::string("<folder>");
    }
    return content;
}

::testing::AssertionResult FolderKeptExceptFor(const FolderContent& before,
                                               const std::filesystem::path& folder,
                                               const std::set<std::string>& allowedNew) {
    const FolderContent after = ReadFolder(folder);
    std::ostringstream problems;
    for (const auto& [name, bytes] : before) {
        // An allowed name is exempt altogether: it may also change or vanish. Names must match in
        // full, so a new folder and a file inside it need an entry each.
        if (allowedNew.count(name) != 0) continue;
        const auto found = after.find(name);
        if (found == after.end())
            problems << name << " is gone; ";
        else if (found->second != bytes)
            problems << name << " changed; ";
    }
    // The first loop can find only losses and changes; new names show up by going through the
    // later state.
    for (const auto& [name, bytes] : after) {
        if (before.count(name) == 0 && allowedNew.count(name) == 0) problems << name << " is new; ";
    }
    if (problems.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << problems.str();
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Sha1Hex(const std::string& bytes) {
    std::string hex;
    CryptoPP::SHA1 hash;
    // The `false` asks the encoder for lower-case digits, 40 of them for a SHA-1. The filter
    // refers to `hash`, which is declared earlier and so outlives it.
    CryptoPP::StringSource source(
        bytes, true,
        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false)));
    return hex;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::istringstream text(ReadBytes(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        // Accepts both line endings. The text "a\r\nb\r\n" gives "a" and "b", and the final line
        // break adds no empty line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// An absent attribute and an empty one give the same result.
std::string MzXmlScan::Attribute(const std::string& name) const {
    const auto found = attributes.find(name);
    return found == attributes.end() ? std::string() : found->second;
}

const MzXmlScan& MzXmlDocument::Scan(int32_t num) const {
    for (const MzXmlScan& scan : scans) {
        if (scan.num == num) return scan;
    }
    ADD_FAILURE() << "no scan " << num;
    // The return type is a reference, so the fallback must outlive the call. The failure recorded
    // above does not stop the test, which goes on with this empty scan.
    static const MzXmlScan kNone;
    return kNone;
}

MzXmlDocument ReadCheckedMzXml(const std::filesystem::path& file, const std::string& inputSha1) {
    MzXmlDocument doc;
    doc.text = ReadBytes(file);
    const std::string& text = doc.text;
    pugi::xml_document xml;
    // load_buffer parses a copy of its own, so `text` keeps the exact bytes that the offset and
    // digest checks below need.
    const pugi::xml_parse_result parsed = xml.load_buffer(text.data(), text.size());
    EXPECT_TRUE(parsed) << file << ": " << parsed.description() << " at " << parsed.offset;
    if (!parsed) return doc;

    const pugi::xml_node run = xml.child("mzXML").child("msRun");
    doc.scanCount = run.attribute("scanCount").as_int();
    for (const pugi::xml_attribute& a : run.child("parentFile").attributes())
        doc.parentFile[a.name()] = a.value();
    doc.centroided = run.child("dataProcessing").attribute("centroided").value();
    // A missing fileSha1 reads as an empty string here and fails the comparison.
    EXPECT_EQ(doc.parentFile["fileSha1"], inputSha1);
    CollectScans(run, 0, doc);
    EXPECT_EQ(MzXmlNestingFault(text), "") << file;

    // Each offset names the byte where its scan's start tag begins, in document order.
    std::vector<std::pair<int32_t, std::size_t>> starts;
    // The space after the name keeps longer element names that begin with "scan" from matching.
    for (std::size_t at = text.find("<scan "); at != std::string::npos; at = text.find("<scan ", at + 1)) {
        // Five is the length of num=" and puts the position on the first digit; stoi stops at the
        // closing quote, so num="12" gives 12.
        const std::size_t num = text.find("num=\"", at) + 5;
        starts.emplace_back(std::stoi(text.substr(num)), at);
    }
    const pugi::xml_node index = xml.child("mzXML").child("index");
    EXPECT_STREQ(index.attribute("name").value(), "scan");
    std::size_t i = 0;
    for (const pugi::xml_node& offset : index.children("offset")) {
        // Guards the access to `starts` below when the index lists more entries than there are
        // scans.
        if (i >= starts.size()) {
            ADD_FAILURE() << "more offsets than scans";
            break;
        }
        EXPECT_EQ(offset.attribute("id").as_int(), starts[i].first);
        EXPECT_EQ(std::stoull(offset.text().get()), starts[i].second) << "offset of scan " << starts[i].first;
        ++i;
    }
    // `i` now counts the offsets that were compared, so a smaller number than scans means that the
    // index ends early.
    EXPECT_EQ(i, starts.size()) << "scans without an offset";
    // The trailing space tells the index element from indexOffset, which begins with the same
    // letters.
    const std::size_t indexAt = text.find("<index ");
    EXPECT_EQ(std::stoull(xml.child("mzXML").child("indexOffset").text().get()), indexAt);

    // The digest covers every byte up to and including the sha1 start tag.
    const std::size_t digest = text.find("<sha1>");
    EXPECT_NE(digest, std::string::npos);
    if (digest != std::string::npos) {
        // Six is the length of the tag <sha1>, which the digest includes, and 40 that of the hex
        // text. The closing tags must therefore start at 6 + 40 = 46 bytes behind the tag's
        // beginning.
        EXPECT_EQ(text.substr(digest + 6, 40), Sha1Hex(text.substr(0, digest + 6)));
        // Comparing the whole remainder also fixes the CRLF line ends and rules out anything after
        // the root element.
        EXPECT_EQ(text.substr(digest + 46), "</sha1>\r\n</mzXML>\r\n");
    }
    return doc;
}

bool MzXmlSchemaAvailable() { return ValidatorsAvailable({kXmllint, kMzXmlSchema}); }

::testing::AssertionResult PassesMzXmlSchema(const std::filesystem::path& file,
                                             const std::filesystem::path& scratch) {
    // xmllint exits with 0 only if the file is well-formed and valid, and writes its complaints to
    // stderr, which become the failure message. The option --nonet keeps it from fetching anything
    // over the network.
    const ProgramRun run =
        RunProgram(kXmllint, {"--noout", "--nonet", "--schema", kMzXmlSchema, file.string()}, scratch);
    if (run.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << run.err;
}

bool MzMlSchemaAvailable() { return ValidatorsAvailable({kXmllint, kMzMlSchema}); }

::testing::AssertionResult PassesMzMlSchema(const std::filesystem::path& file,
                                            const std::filesystem::path& scratch) {
    const ProgramRun run =
        RunProgram(kXmllint, {"--noout", "--nonet", "--schema", kMzMlSchema, file.string()}, scratch);
    // A validator that a signal ended comes back as -1 and so counts as a failure, not as a pass.
    if (run.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << run.err;
}

bool MzDataSchemaAvailable() { return ValidatorsAvailable({kXmllint, kMzDataSchema}); }

::testing::AssertionResult PassesMzDataSchema(const std::filesystem::path& file,
                                              const std::filesystem::path& scratch) {
    // `scratch` must already exist: the run creates its files there but not the folder.
    const ProgramRun run =
        RunProgram(kXmllint, {"--noout", "--nonet", "--schema", kMzDataSchema, file.string()}, scratch);
    if (run.exitCode == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << run.err;
}

}  // namespace test
}  // namespace lumivane
