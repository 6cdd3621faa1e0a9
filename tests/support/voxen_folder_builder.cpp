/*
 * Turns descriptions of Voxen files into their bytes and writes them as a spectrum folder.
 * CompleteVoxenSpectrum fills a description from a few options, the text and byte functions render
 * each part, VoxenFilePath decides where it goes, and WriteVoxenSpectrumFolder joins these steps.
 * The calibration texts at the end stand apart: they are only returned as strings. Every
 * floating-point value passes through Number, so the output does not depend on the machine's
 * locale.
 */
#include "tests/support/voxen_folder_builder.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumivane {
namespace test {

namespace fs = std::filesystem;

namespace {

// The switch has no default label, so a compiler can warn when a new enumerator lacks its name;
// the return after it only closes the remaining path.
std::string DefaultName(VoxenName name) {
    switch (name) {
        case VoxenName::Fid:
            return "FID";
        case VoxenName::Acqu:
            return "ACQU";
        case VoxenName::Acqus:
            return "ACQUS";
        case VoxenName::Sptype:
            return "SPTYPE";
        case VoxenName::Pdata:
            return "PDATA";
        case VoxenName::ProcessingFolder:
            return "1";
        case VoxenName::OneR:
            return "1R";
        case VoxenName::Proc:
            return "PROC";
        case VoxenName::Procs:
            return "PROCS";
        case VoxenName::PeakList:
            return "PEAKLIST.XML";
    }
    return "";
}

// VoxenLowerCaseSpelling walks this list, so a name added to VoxenName must be added here too, or
// it would keep its upper-case spelling there.
constexpr VoxenName kAllNames[] = {VoxenName::Fid,     VoxenName::Acqu,  VoxenName::Acqus,
                                   VoxenName::Sptype,  VoxenName::Pdata, VoxenName::ProcessingFolder,
                                   VoxenName::OneR,    VoxenName::Proc,  VoxenName::Procs,
                                   VoxenName::PeakList};

// True for the files that lie inside PDATA/1. The folder itself is not among them, so
// VoxenFilePath tests for it separately.
bool InProcessingFolder(VoxenName name) {
    return name == VoxenName::OneR || name == VoxenName::Proc || name == VoxenName::Procs ||
           name == VoxenName::PeakList;
}

/// A double with every digit it needs, in the C locale.
std::string Number(double value) {
    // The classic locale fixes "." as the decimal point and adds no digit grouping. Seventeen
    // significant digits bring any finite double back unchanged when read: 100.5 stays "100.5",
    // while 0.1 becomes "0.10000000000000001".
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(17);
    text << value;
    return text.str();
}

}  // namespace

// Entries are written in list order and duplicates are kept, so a test can give a key twice.
// Nothing is put between "=" and the value.
std::string VoxenParameterFileText(const VoxenParameterFile& file) {
    const std::string lineEnd = file.crLf ? "\r\n" : "\n";
    std::string text;
    for (const std::string& line : file.headerLines) text += line + lineEnd;
    for (const auto& [key, value] : file.entries) {
        std::string written = value;
        if (file.crLf) {
            // Line breaks inside a value follow the file's line end too.
            written.clear();
            // Values are expected to hold bare LF: "(0..3)\n0 1" becomes "(0..3)\r\n0 1", while a
            // CR already in the value would stand twice.
            for (char c : value) {
                if (c == '\n') written += '\r';
                written += c;
            }
        }
        text += "##$" + key + "=" + written + lineEnd;
    }
    if (file.endMarker) text += "##END=" + lineEnd;
    return text;
}

std::string VoxenIntensityBytes(const VoxenIntensities& intensities) {
    std::string bytes;
    bytes.reserve(intensities.values.size() * 4);
    for (const std::int32_t value : intensities.values) {
        // Shifting the unsigned copy gives the two's complement bytes of negative values: -2 is
        // 0xFFFFFFFE, written FE FF FF FF in little-endian order and FF FF FF FE in big-endian
        // order.
        const auto word = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i) {
            const int shift = intensities.byteOrder == VoxenByteOrder::Little ? 8 * i : 8 * (3 - i);
            bytes += static_cast<char>((word >> shift) & 0xFFu);
        }
    }
    return bytes;
}

std::string VoxenFileName(const VoxenSpectrumFolder& spectrum, VoxenName name) {
    const auto found = spectrum.spelling.find(name);
    return found != spectrum.spelling.end() ? found->second : DefaultName(name);
}

// Both folder names on the way go through VoxenFileName as well, so a changed spelling of PDATA or
// 1 moves every file below it. With the default names 1R ends up at PDATA/1/1R.
fs::path VoxenFilePath(const fs::path& folder, const VoxenSpectrumFolder& spectrum, VoxenName name) {
    if (name == VoxenName::Pdata) return folder / VoxenFileName(spectrum, VoxenName::Pdata);
    if (name == VoxenName::ProcessingFolder || InProcessingFolder(name)) {
        const fs::path processing = folder / VoxenFileName(spectrum, VoxenName::Pdata) /
                                    VoxenFileName(spectrum, VoxenName::ProcessingFolder);
        return name == VoxenName::ProcessingFolder ? processing : processing / VoxenFileName(spectrum, name);
    }
    return folder / VoxenFileName(spectrum, name);
}

std::map<VoxenName, std::string> VoxenLowerCaseSpelling() {
    std::map<VoxenName, std::string> spelling;
    for (const VoxenName name : kAllNames) {
        std::string lower = DefaultName(name);
        for (char& c : lower) {
            // Only ASCII capitals change: "PEAKLIST.XML" becomes "peaklist.xml", and the folder
            // name "1" stays as it is.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        spelling[name] = lower;
    }
    return spelling;
}

void WriteTestFile(const fs::path& path, const std::string& bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Binary mode keeps line ends and intensity bytes as given on every platform. An existing file
    // is replaced, not appended to.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A stream that could not be opened is also caught here, so a test stops instead of going on
    // without its input.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteVoxenSpectrumFolder(const fs::path& folder, const VoxenSpectrumFolder& spectrum) {
    // Made before any file is considered, so a description without files still leaves an empty
    // folder.
    fs::create_directories(folder);
    std::map<VoxenName, std::string> contents;
    if (spectrum.fid) contents[VoxenName::Fid] = VoxenIntensityBytes(*spectrum.fid);
    if (spectrum.acqu) contents[VoxenName::Acqu] = VoxenParameterFileText(*spectrum.acqu);
    if (spectrum.acqus) contents[VoxenName::Acqus] = VoxenParameterFileText(*spectrum.acqus);
    if (spectrum.sptype) contents[VoxenName::Sptype] = *spectrum.sptype;
    if (spectrum.oneR) contents[VoxenName::OneR] = VoxenIntensityBytes(*spectrum.oneR);
    if (spectrum.proc) contents[VoxenName::Proc] = VoxenParameterFileText(*spectrum.proc);
    if (spectrum.procs) contents[VoxenName::Procs] = VoxenParameterFileText(*spectrum.procs);
    if (spectrum.peakListXml) contents[VoxenName::PeakList] = *spectrum.peakListXml;
    // Raw bytes come last so that they replace the generated content under the same name; each
    // file is then written just once.
    for (const auto& [name, bytes] : spectrum.rawBytes) contents[name] = bytes;
    for (const auto& [name, bytes] : contents) WriteTestFile(VoxenFilePath(folder, spectrum, name), bytes);
}

// When a key stands twice, only the first entry changes and the later ones keep their values and
// places.
void SetVoxenParameter(VoxenParameterFile& file, const std::string& key, const std::string& value) {
    for (auto& entry : file.entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    file.entries.emplace_back(key, value);
}

void RemoveVoxenParameter(VoxenParameterFile& file, const std::string& key) {
    auto& entries = file.entries;
    // The iterator advances only when nothing was erased, because erase already returns the entry
    // after the removed one. A plain increment would skip one of two neighbouring duplicates.
    for (auto it = entries.begin(); it != entries.end();) it = it->first == key ? entries.erase(it) : it + 1;
}

namespace {

/// Filler entries in the forms real parameter files hold (numbers, texts in brackets, lists).
void PadParameterFile(VoxenParameterFile& file, std::size_t count) {
    // The count is a target for the whole file, not a number of fillers: 9 entries and a count of
    // 12 add PAR0 to PAR2. A count at or below the present size, such as the default 0, adds
    // nothing.
    for (std::size_t i = 0; file.entries.size() < count; ++i) {
        const std::string key = "PAR" + std::to_string(i);
        switch (i % 3) {
            case 0:
                file.entries.emplace_back(key, " " + std::to_string(i * 7 % 1000));
                break;
            case 1:
                file.entries.emplace_back(key, " <text " + std::to_string(i) + ">");
                break;
            default:
                file.entries.emplace_back(key, " (0..3)\n0 1.5 2.25 3");
                break;
        }
    }
}

}  // namespace

VoxenSpectrumFolder CompleteVoxenSpectrum(const VoxenSpectrumOptions& options) {
    const std::string count = " " + std::to_string(options.fid.size());
    VoxenParameterFile acqus;
    // The byte order entry 0 goes with the little-endian FID set below; both must change together.
    acqus.entries = {{"TD", count}, {"NC", " " + std::to_string(options.nc)}, {"BYTORDA", " 0"}};
    if (options.kind == VoxenSpectrumKind::TofMs) {
        acqus.entries.insert(acqus.entries.end(), {{"SPType", " 0"},
                                                   {"DELAY", " " + Number(kVoxenTofDelay)},
                                                   {"DW", " " + Number(kVoxenTofDw)},
                                                   {"ML1", " " + Number(kVoxenTofMl1)},
                                                   {"ML2", " " + Number(kVoxenTofMl2)},
                                                   {"ML3", " " + Number(kVoxenTofMl3)}});
    } else {
        // The size is converted before the subtraction, since an unsigned 0 - 1 would wrap. Twelve
        // points give 100 + 0.5 * 11 = 105.5, and ML1 and ML2 then hold the first and last m/z.
        const double last = 100.0 + 0.5 * (static_cast<double>(options.fid.size()) - 1.0);
        acqus.entries.insert(acqus.entries.end(),
                             {{"SPType", " 1"}, {"ML1", " 100"}, {"ML2", " " + Number(last)}});
    }
    if (options.parent != 0.0) acqus.entries.emplace_back("Parent", " " + Number(options.parent));
    if (!options.polari.empty()) acqus.entries.emplace_back("POLARI", " " + options.polari);
    // This entry and extraAcqus can both carry ID_raw, and nothing merges them. Callers that pass
    // it in extraAcqus leave idRaw empty to have it once.
    if (!options.idRaw.empty()) acqus.entries.emplace_back("ID_raw", " <" + options.idRaw + ">");
    acqus.entries.insert(acqus.entries.end(), options.extraAcqus.begin(), options.extraAcqus.end());
    // Padding follows all real entries, so they count towards the target and stand before the
    // fillers.
    PadParameterFile(acqus, options.acqusEntries);

    VoxenParameterFile procs;
    procs.entries = {{"SI", count}, {"BYTORDP", " 0"}, {"NC_proc", " " + std::to_string(options.nc)}};
    PadParameterFile(procs, options.procsEntries);

    VoxenSpectrumFolder spectrum;
    spectrum.fid = VoxenIntensities{options.fid, VoxenByteOrder::Little};
    spectrum.acqus = std::move(acqus);
    spectrum.sptype = options.kind == VoxenSpectrumKind::TofMs ? "TOF\n" : "PSD\n";
    // 1R repeats the FID values, which is why NC_proc takes the same exponent as NC.
    spectrum.oneR = VoxenIntensities{options.fid, VoxenByteOrder::Little};
    spectrum.procs = std::move(procs);
    return spectrum;
}

std::string PsdClassicCalibrationText(double referenceVoltage,
                                      const std::vector<PsdClassicSegment>& segments) {
    std::string text = "PSDCalibration\n" + Number(referenceVoltage) + "\n";
    for (const PsdClassicSegment& segment : segments) {
        // The override is tested for presence, so a count of 0 is written too. The coefficients
        // below are written in full either way, which makes the count and the list disagree.
        text +=
            std::to_string(segment.countOverride ? *segment.countOverride
                                                 : static_cast<std::int64_t>(segment.coefficients.size())) +
            "\n";
        for (const double value : segment.coefficients) text += Number(value) + "\n";
        text += "0.5\n7\n" + Number(segment.voltage) + "\n";
    }
    return text;
}

std::string FastCalibrationXml(double uRefFull, double parentMass, const std::vector<double>& spc,
                               const std::vector<double>& ocp) {
    std::string xml = "<?xml version=\"1.0\"?>\n<FASTCalib>\n<URefFull>" + Number(uRefFull) +
                      "</URefFull>\n<FASTCalibrationParentMass>" + Number(parentMass) +
                      "</FASTCalibrationParentMass>\n<FASTCalibrationConstants>\n";
    // Elements are numbered from 0, as in SPCCalibrationConstant0, and an empty list still writes
    // its enclosing pair of tags. Only fixed names and numbers go in, so no escaping is needed.
    const auto list = [&xml](const char* family, const std::vector<double>& values) {
        xml += std::string("<") + family + "CalibrationConstants>\n";
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::string element = std::string(family) + "CalibrationConstant" + std::to_string(i);
            xml += "<" + element + ">" + Number(values[i]) + "</" + element + ">\n";
        }
        xml += std::string("</") + family + "CalibrationConstants>\n";
    };
    list("SPC", spc);
    list("OCP", ocp);
    xml += "</FASTCalibrationConstants>\n</FASTCalib>\n";
    return xml;
}

}  // namespace test
}  // namespace lumivane
