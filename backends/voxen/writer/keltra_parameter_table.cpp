// KeltraParameterTable: the description of every record and the image built from it.
#include "backends/voxen/writer/keltra_parameter_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/gvl/src/generic/record_writer.h"

namespace QORV {
namespace OMRA {
namespace VOXEN {

namespace {

using Table = KeltraParameterTable;

/// One parameter: name, groups, value type, array flag, size of its value area and initial value
/// (`number` for numeric types, applied to every element of an array; `text` for texts).
struct Row {
    // One to seven characters, so that a NUL closes the 8-byte name field; NamesAreValid checks
    // this and that no name appears twice.
    const char* name;
    std::uint32_t groups;
    KeltraValueType type;
    bool array;
    // Bytes, not elements. For a text it includes the closing NUL.
    std::int32_t size;
    // A double holds a 32-bit integer exactly, so one field serves the integer types as well.
    double number;
    // Not null: the helpers for the other types pass an empty text.
    const char* text;
};

// Short names for the group bits. A row joins them with |, and a file takes the row when one of
// its bits is selected: PARNM has kAcqu | kSetup, so "$ACQU" and "$SETUP" each write it.
constexpr std::uint32_t kSetup = kKeltraGroupSetup;
constexpr std::uint32_t kAcqu = kKeltraGroupAcqu;
constexpr std::uint32_t kProc = kKeltraGroupProc;
constexpr std::uint32_t kDispl = kKeltraGroupDispl;
constexpr std::uint32_t kCurd = kKeltraGroupCurd;
constexpr std::uint32_t kOutd = kKeltraGroupOutd;

// A scalar's value area takes 8 bytes whatever its type, which keeps the fixed records at one
// length and lets GetParDef find the middle record by multiplication. A 4-byte value uses only the
// first half.
constexpr std::int32_t kScalarSize = static_cast<std::int32_t>(Table::kFixedValueBytes);

constexpr Row Int(const char* name, std::uint32_t groups, double value = 0) {
    return {name, groups, KeltraValueType::Integer, false, kScalarSize, value, ""};
}
constexpr Row Float(const char* name, std::uint32_t groups, double value = 0) {
    return {name, groups, KeltraValueType::Float, false, kScalarSize, value, ""};
}
constexpr Row Double(const char* name, std::uint32_t groups, double value = 0) {
    return {name, groups, KeltraValueType::Double, false, kScalarSize, value, ""};
}
constexpr Row Enum(const char* name, std::uint32_t groups, double ordinal = 0) {
    return {name, groups, KeltraValueType::Enumeration, false, kScalarSize, ordinal, ""};
}
/// Initially "no".
constexpr Row Bool(const char* name, std::uint32_t groups) {
    return {name, groups, KeltraValueType::Boolean, false, kScalarSize, 0, ""};
}
// The count becomes bytes here: WEND with 4 elements takes 16 bytes and holds 30000 in each
// element.
constexpr Row IntArray(const char* name, std::uint32_t groups, std::int32_t count, double value) {
    return {name, groups, KeltraValueType::Integer, true, count * 4, value, ""};
}
constexpr Row FloatArray(const char* name, std::uint32_t groups, std::int32_t count, double value) {
    return {name, groups, KeltraValueType::Float, true, count * 4, value, ""};
}
constexpr Row DoubleArray(const char* name, std::uint32_t groups, std::int32_t count, double value) {
    return {name, groups, KeltraValueType::Double, true, count * 8, value, ""};
}
/// A NUL-terminated text of at most size - 1 characters.
constexpr Row Text(const char* name, std::uint32_t groups, std::int32_t size, const char* text = "") {
    // Texts are given as arrays of characters, so they lie in the variable section. Their size is
    // fixed here: a longer text is cut when it is stored, and XACQVS with 24 bytes keeps at most
    // 23 characters.
    return {name, groups, KeltraValueType::Character, true, size, 0, text};
}

// The parameters, by the parameter files they are written to. The order here does not matter:
// the image sorts them by name.
constexpr Row kRows[] = {
    // acqu and acqus only
    Text("ACQMETH", kAcqu, 256),
    Text("ACQMID", kAcqu, 64),
    Int("ACQVSMA", kAcqu),
    Int("ACQVSMI", kAcqu),
    Int("ADC", kAcqu),
    Float("ANT", kAcqu),
    Float("AOfs", kAcqu),
    Text("AQ_DATE", kAcqu, 64),
    Enum("AQ_mod", kAcqu, 2),
    Text("AUNM", kAcqu, 256),
    Float("AccE", kAcqu),
    Enum("AppTyp", kAcqu),
    Enum("BYTORDA", kAcqu),
    Int("CHIPNO", kAcqu),
    Enum("CIDOn", kAcqu),
    Text("CMT3", kAcqu, 1024),
    Text("CMT4", kAcqu, 1024),
    Double("CTOF", kAcqu),
    Double("CalStar", kAcqu),
    Int("Calmet", kAcqu),
    Float("CapEnt", kAcqu),
    Float("CapExit", kAcqu),
    Float("CapHtr", kAcqu),
    Float("Corona", kAcqu),
    Int("Cycle", kAcqu),
    Float("Cyl", kAcqu),
    FloatArray("D", kAcqu, 32, 0),
    Int("DATE", kAcqu),
    Float("DCOff1", kAcqu),
    Float("DComp", kAcqu),
    Float("DE", kAcqu),
    Enum("DIGTYP", kAcqu),
    Text("DOMNAME", kAcqu, 256),
    Double("DPCAL1", kAcqu),
    Double("DR_end", kAcqu),
    Double("DR_set", kAcqu),
    Double("DR_strt", kAcqu),
    Int("DS", kAcqu),
    Float("DW", kAcqu, 0.08),
    Enum("DataTyp", kAcqu),
    Int("DefDly", kAcqu),
    Float("DeflOff", kAcqu),
    Int("DigDep", kAcqu),
    Int("DigTrig", kAcqu),
    Float("DryFlow", kAcqu),
    Bool("DrySW", kAcqu),
    Float("DryTemp", kAcqu),
    Int("EOSTime", kAcqu),
    Double("EndP", kAcqu),
    Bool("Enhance", kAcqu),
    Enum("EsiMode", kAcqu),
    Float("Extract", kAcqu),
    Text("FASTCal", kAcqu, 8192),
    Bool("FASTON", kAcqu),
    Int("FOV", kAcqu),
    Double("FPCAL1", kAcqu),
    Double("FPCAL2", kAcqu),
    Double("FPCAL3", kAcqu),
    Double("FPMASS", kAcqu),
    Bool("FPON", kAcqu),
    Double("FPSHIFT", kAcqu),
    Int("FW", kAcqu),
    Bool("Flatlin", kAcqu),
    Double("FpWinHi", kAcqu),
    Double("FpWinLo", kAcqu),
    Float("GDEDLY", kAcqu),
    Bool("GDEON", kAcqu),
    Float("GDETime", kAcqu),
    Text("GEOFILE", kAcqu, 256),
    Text("GSpotId", kAcqu, 64),
    Int("GSpotno", kAcqu),
    Text("GatStr", kAcqu, 64),
    Enum("Gate", kAcqu),
    Text("Gelcode", kAcqu, 64),
    Bool("HITURBO", kAcqu),
    Double("HPCML3", kAcqu),
    Text("HPCStr", kAcqu, 696),
    DoubleArray("HPCal", kAcqu, 16, 0),
    Double("HPClBHi", kAcqu),
    Double("HPClBLo", kAcqu),
    Int("HPClOrd", kAcqu),
    Bool("HPClUse", kAcqu),
    Double("HiMassT", kAcqu),
    Double("Hpcgc0", kAcqu),
    Double("Hpcgc2", kAcqu),
    Text("ID_raw", kAcqu, 64),
    DoubleArray("IN", kAcqu, 32, 0.001),
    Text("INSTRUM", kAcqu, 256),
    Float("IS2BNDV", kAcqu),
    Float("ISD", kAcqu),
    Text("InstTyp", kAcqu, 64),
    Text("InstrID", kAcqu, 64),
    Bool("IsCalib", kAcqu),
    Enum("LASP", kAcqu),
    Float("LBNDVAL", kAcqu),
    Float("LLNSBND", kAcqu),
    Float("LasFoc", kAcqu),
    Double("ML1", kAcqu, 20000),
    Double("ML1_raw", kAcqu, 400000),
    Double("ML2", kAcqu),
    Double("ML2_raw", kAcqu),
    Double("ML3", kAcqu),
    Double("ML3_raw", kAcqu),
    Int("MOTPOS", kAcqu),
    Double("MSupMz", kAcqu),
    Double("MW_low", kAcqu),
    Enum("MapMode", kAcqu),
    Double("Masserr", kAcqu),
    Bool("MatSup", kAcqu),
    Text("Mctrlst", kAcqu, 4008),
    Int("NBL", kAcqu),
    Int("NC", kAcqu),
    Text("NRXCal", kAcqu, 8192),
    Text("NRXCalr", kAcqu, 8192),
    Int("NS", kAcqu),
    Int("NSdigit", kAcqu),
    Float("NebFlow", kAcqu),
    Bool("NebSW", kAcqu),
    Float("NebTemp", kAcqu),
    Int("NoSHOTS", kAcqu),
    Double("OFFSET", kAcqu),
    Text("OS9PATH", kAcqu, 256),
    FloatArray("P", kAcqu, 32, 0),
    Enum("PAPS", kAcqu),
    Text("PARNM", kAcqu | kSetup, 64),
    Int("PATCHNO", kAcqu),
    Text("PATH", kAcqu, 256),
    Int("PIEDLY", kAcqu),
    Enum("PIEMode", kAcqu),
    Enum("PLMSC", kAcqu),
    Float("PR", kAcqu),
    Text("PULPROG", kAcqu, 256),
    Enum("PULSER", kAcqu),
    Text("QJMeth", kAcqu, 64),
    Text("QKVer", kAcqu, 64),
    FloatArray("QS", kAcqu, 8, 83),
    Float("RBNDVAL", kAcqu),
    Float("RFAmp", kAcqu),
    Double("RFFreq", kAcqu),
    Int("RG", kAcqu),
    Float("RLNSBND", kAcqu),
    Int("RTSmoo", kAcqu),
    Text("RUNNM", kAcqu, 64),
    Bool("Realign", kAcqu),
    Float("Ref2", kAcqu),
    Float("Ref3", kAcqu),
    Float("Repel", kAcqu),
    Double("RetTime", kAcqu),
    Text("RunDId", kAcqu | kSetup, 64),
    Text("RunId", kAcqu, 64),
    Double("SF", kAcqu),
    Double("SFO1", kAcqu),
    Text("SPOTNO", kAcqu, 64),
    Enum("SPType", kAcqu),
    Double("SW", kAcqu),
    Double("SW_p", kAcqu),
    Text("SampId", kAcqu, 64),
    Float("Skim1", kAcqu),
    Bool("Sync", kAcqu),
    Int("TD", kAcqu, 8192),
    Int("TIB", kAcqu),
    Int("TPLMS", kAcqu),
    Double("TVmr", kAcqu),
    Double("TVmrCor", kAcqu),
    Double("TVorm", kAcqu),
    Text("TargId", kAcqu, 64),
    Int("TgCount", kAcqu),
    Text("TgIDS", kAcqu, 64),
    Text("TgSer", kAcqu, 64),
    Enum("TgTyp", kAcqu),
    Float("Trans", kAcqu),
    Float("Trap", kAcqu),
    Float("UBg", kAcqu),
    Float("UDeflL", kAcqu),
    Float("UGrid", kAcqu),
    Float("UIS2BND", kAcqu),
    Float("ULensR", kAcqu),
    Float("UPAcc", kAcqu),
    Float("URepel", kAcqu),
    Float("Uhim", kAcqu),
    Double("Urefl", kAcqu),
    Text("VDLIST", kAcqu, 1024),
    Text("VOLTNM", kAcqu, 64),
    DoubleArray("VORMC", kAcqu, 8, 0),
    Float("VmrHV1", kAcqu),
    Float("VmrHV2", kAcqu),
    Float("Vorm1", kAcqu),
    Float("Vorm2", kAcqu),
    Text("XACQVS", kAcqu, 24, "3.0"),
    Float("XLens", kAcqu),
    Text("Xml1", kAcqu, 4008),
    Int("YMAX_a", kAcqu),
    Int("YMIN_a", kAcqu),
    Text("ExtTxA1", kAcqu, 64),
    Text("ExtTxA2", kAcqu, 64),
    Text("ExtTxA3", kAcqu, 64),
    // proc and procs only
    Double("ABSF1", kProc),
    Double("ABSF2", kProc),
    Int("ABSG", kProc),
    Double("ABSL", kProc),
    Text("AUNMP", kProc, 256),
    Bool("AUTOLAB", kProc),
    Double("AZFE", kProc),
    Double("AZFW", kProc),
    Enum("Acalm", kProc),
    Text("Acquver", kProc, 32, "5.1.15"),
    Double("Ame", kProc),
    Int("BASLSEG", kProc),
    Bool("BASLSUB", kProc),
    Enum("BC_mod", kProc),
    Text("BLDNM", kProc, 136, "averagine.bld"),
    Enum("BYTORDP", kProc),
    Text("CLDATE", kProc, 64),
    Int("CLPTS", kProc),
    Text("CLREFNM", kProc, 256),
    Enum("CLSTAT", kProc),
    Text("COMFILE", kProc, 256),
    Double("CalPrnt", kProc),
    Enum("CalStat", kProc),
    Enum("DATMOD", kProc),
    Double("DC", kProc),
    Enum("DFILT", kProc),
    Double("Dy2max", kProc),
    Int("FILNO", kProc),
    Enum("FT_mod", kProc),
    Text("FUZFILE", kProc, 256),
    Float("FWidth", kProc),
    Float("GB", kProc),
    Text("GENMETH", kProc, 256),
    Float("GOODNLV", kProc),
    Bool("HPCon", kProc),
    Text("ID", kProc, 64),
    Text("IDref", kProc, 64),
    Text("II_path", kProc, 256),
    Bool("INTBC", kProc),
    Double("INTSCL", kProc),
    Text("IR_path", kProc, 256),
    Enum("ISEN", kProc),
    Float("LB", kProc),
    Float("Lms2osp", kProc),
    Double("MAXI", kProc),
    Int("MAXPKS", kProc),
    Double("MEAN", kProc),
    Double("MI", kProc),
    Int("MPWCH", kProc),
    Int("MPWM", kProc),
    Text("MSDTAID", kProc, 64),
    Text("Mctrlp", kProc, 4008),
    Int("NC_proc", kProc),
    Double("NOISE", kProc),
    Int("NSP", kProc),
    Double("NTH_PF", kProc),
    Double("NTH_PI", kProc),
    Int("NZP", kProc),
    Int("OCPOrd", kProc),
    Float("PC", kProc),
    Text("PCRMETH", kProc, 256),
    Float("PHC0", kProc),
    Float("PHC1", kProc),
    Enum("PH_mod", kProc),
    Text("PKFILE", kProc, 256),
    Float("PPERC", kProc),
    Enum("PP_meth", kProc),
    Text("PROCMAC", kProc, 256),
    DoubleArray("PSDOCP", kProc, 9, 0),
    Int("PSDOrd", kProc),
    DoubleArray("PSDSPC", kProc, 10, 0),
    Double("PsdHi", kProc),
    Text("PsdList", kProc, 2048),
    Double("PsdLo", kProc),
    Double("Psdc0", kProc),
    Double("Psdc1", kProc),
    Double("Psdc2", kProc),
    Text("QJVer", kProc, 64),
    Text("REFLIST", kProc, 2048),
    Bool("REVERSE", kProc),
    Bool("RmFrag", kProc),
    Text("RunGUID", kProc, 64),
    Int("SAMPNO", kProc),
    Double("SCALINT", kProc),
    DoubleArray("SCALSPC", kProc, 8, 0),
    Text("SEQMETH", kProc, 256),
    Int("SI", kProc, 8192),
    Float("SIC_gco", kProc | kDispl),
    Float("SIC_gct", kProc | kDispl),
    DoubleArray("SIC_ion", kProc | kDispl, 8, 0),
    Float("SIC_max", kProc | kDispl),
    Float("SIC_min", kProc | kDispl),
    Int("SMONUM", kProc),
    Text("SMPNAM", kProc, 208),
    Text("SNPMETH", kProc, 256),
    Int("SPCOrd", kProc),
    Text("SPOTID", kProc, 64),
    Text("SREGLST", kProc, 1024),
    Int("SSB", kProc),
    Int("STSI", kProc),
    Int("STSR", kProc),
    Enum("SYMM", kProc),
    Float("S_DEV", kProc),
    Bool("Subbasl", kProc),
    FloatArray("Subbpar", kProc, 8, 0),
    Int("T1D", kProc),
    Int("TDeff", kProc),
    Enum("TI", kProc),
    Float("TIC_gco", kProc | kDispl),
    Float("TIC_gct", kProc),
    Float("TIC_hig", kProc | kDispl),
    Float("TIC_low", kProc | kDispl),
    Float("TIC_max", kProc),
    Float("TIC_min", kProc),
    Float("TIC_rhi", kProc),
    Float("TIC_rlo", kProc),
    Bool("TICcorr", kProc),
    Float("TM1", kProc),
    Float("TM2", kProc),
    Double("VmrBHi", kProc),
    Double("VmrBLo", kProc),
    DoubleArray("VmrCal", kProc, 16, 0),
    Int("VmrOrd", kProc),
    Enum("WDW", kProc),
    Int("XDIM", kProc),
    Text("XMACRO", kProc, 256),
    Text("Xml2", kProc, 4008),
    Int("YMAX_p", kProc),
    Int("YMIN_p", kProc),
    Text("ExtTxP1", kProc, 64),
    Text("ExtTxP2", kProc, 64),
    // both files
    Enum("AQOP_m", kAcqu | kProc | kOutd),
    Float("ATTEN", kAcqu | kProc),
    Float("AccE_is", kAcqu | kProc),
    Enum("CALME", kAcqu | kProc),
    IntArray("CALMR", kAcqu | kProc, 8, 0),
    Text("CALNAM1", kAcqu | kProc, 64),
    Text("CALNAM2", kAcqu | kProc, 64),
    Text("CALNAM3", kAcqu | kProc, 64),
    Text("CALNAM4", kAcqu | kProc, 64),
    Text("CALNAM5", kAcqu | kProc, 64),
    Text("CALNAM6", kAcqu | kProc, 64),
    Text("CALNAM7", kAcqu | kProc, 64),
    Text("CMT1", kAcqu | kProc, 1024),
    Text("CMT2", kAcqu | kProc, 1024),
    Int("DELAY", kAcqu | kProc),
    Enum("DTATYPE", kAcqu | kProc),
    Int("LINDIS", kAcqu | kProc),
    Enum("MC2", kAcqu | kProc),
    Text("OpId", kAcqu | kProc, 64),
    FloatArray("PDELAY", kAcqu | kProc, 4, 10),
    IntArray("PDURA", kAcqu | kProc, 4, 0),
    Text("PEPURL", kAcqu | kProc, 256),
    Enum("POLARI", kAcqu | kProc),
    Float("PULSREP", kAcqu | kProc),
    Double("Parent", kAcqu | kProc, 1000),
    Enum("PostPr", kAcqu | kProc),
    DoubleArray("REPHZ", kAcqu | kProc, 4, 0),
    Double("RefFull", kAcqu | kProc),
    Float("ReflE", kAcqu | kProc),
    Enum("SMOPTS", kAcqu | kProc),
    Float("Sens1", kAcqu | kProc),
    Float("Sens2", kAcqu | kProc),
    Int("SumShot", kAcqu | kProc),
    Float("Udefl", kAcqu | kProc),
    Float("UdetL", kAcqu | kProc),
    Float("UdetR", kAcqu | kProc),
    Float("Uhimass", kAcqu | kProc),
    Float("Uis1", kAcqu | kProc),
    Float("Uis2", kAcqu | kProc),
    Float("Ulens", kAcqu | kProc),
    Float("Uref_is", kAcqu | kProc),
    IntArray("WEND", kAcqu | kProc, 4, 30000),
    Int("WINY", kAcqu | kProc),
    IntArray("WSTART", kAcqu | kProc, 4, 0),
    // neither file: the state of the writer itself
    Bool("BufType", kCurd),
    Text("DU", kCurd, 256),
    Int("EXPNO", kCurd, 1),
    Text("NAME", kCurd, 256),
    Int("PROCNO", kCurd, 1),
    Int("ParDim", kCurd),
    Int("SEGNO", kCurd, 1),
    Int("TDoff", kCurd | kDispl),
    Text("TYPE", kCurd, 64),
    Text("USER", kCurd, 256),
};

// ---- checks of the description, at compile time ---------------------------------------------

constexpr std::size_t Length(const char* text) {
    // std::strlen is not constexpr, and the static assertions need the length at compile time. The
    // text must be closed by a NUL.
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

constexpr bool Same(const char* a, const char* b) {
    // Stops at the first difference or at the end of `a`; the characters found there decide. "ML1"
    // against "ML1_raw" stops at index 3 with a NUL against '_' and is not the same.
    std::size_t i = 0;
    while (a[i] != '\0' && a[i] == b[i]) ++i;
    return a[i] == b[i];
}

constexpr int Count(KeltraValueType type, bool array) {
    int n = 0;
    // Type and array flag must both match, so a text is counted with the arrays, and each row
    // falls into exactly one of the counts per type asserted below.
    for (const Row& row : kRows) n += (row.type == type && row.array == array) ? 1 : 0;
    return n;
}

constexpr int CountInGroups(std::uint32_t mask, std::uint32_t without) {
    int n = 0;
    // One matching bit is enough, and a row counts once. That is why the union below is 371 and
    // not 240 + 175 = 415: the 44 rows written to both files lie in each single count.
    for (const Row& row : kRows) n += ((row.groups & mask) != 0 && (row.groups & without) == 0) ? 1 : 0;
    return n;
}

constexpr std::int32_t ElementBytes(KeltraValueType type) {
    // Must give the same sizes as CKeltraParDef::ElementSize, which reads the records built from
    // these rows. With other sizes the index arithmetic in Store would miss the elements.
    return type == KeltraValueType::Double ? 8 : type == KeltraValueType::Character ? 1 : 4;
}

constexpr bool NamesAreValid() {
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const char* name = kRows[i].name;
        if (Length(name) == 0 || Length(name) >= Table::kNameBytes) return false;
        if (Same(name, Table::kHeaderName) || Same(name, Table::kClosingName) ||
            Same(name, Table::kEndName)) {
            return false;
        }
        // Checks each pair of rows once by starting after the outer row. A duplicate would make
        // the binary search of GetParDef return whichever record it met first.
        for (std::size_t j = i + 1; j < std::size(kRows); ++j) {
            if (Same(name, kRows[j].name)) return false;
        }
    }
    return true;
}

constexpr bool SizesAreValid() {
    for (const Row& row : kRows) {
        // Group bits share one flags word with the type and the array flag, so a value above the
        // mask could spill into those fields.
        if (row.groups > Table::kGroupMask) return false;
        if (!row.array && row.size != kScalarSize) return false;
        if (row.array && (row.size <= 0 || row.size % ElementBytes(row.type) != 0)) return false;
        // Equal lengths are refused as well, since one byte must remain for the closing NUL: a
        // text of 24 characters needs a size of 25.
        if (row.type == KeltraValueType::Character &&
            Length(row.text) >= static_cast<std::size_t>(row.size)) {
            return false;
        }
    }
    return true;
}

// Together with VariableValueBytes this gives the length of the variable section: one record
// header for each array or text, plus their value areas.
constexpr std::size_t VariableRecordCount() {
    std::size_t n = 0;
    for (const Row& row : kRows) n += row.array ? 1 : 0;
    return n;
}

constexpr std::size_t VariableValueBytes() {
    std::size_t n = 0;
    for (const Row& row : kRows) n += row.array ? static_cast<std::size_t>(row.size) : 0;
    return n;
}

// The assertions tie the rows to the layout constants of KeltraParameterTable. A row added,
// removed or resized stops the build until the counts, the offsets and the table length are
// brought into line.
static_assert(NamesAreValid(), "every name has 1 to 7 characters and appears once");
static_assert(SizesAreValid(), "scalars take 8 bytes, arrays whole elements, texts hold their initial text");
static_assert(std::size(kRows) + 2 == Table::kFixedRecordCount, "381 parameters besides A000 and Zzzz");
static_assert(Count(KeltraValueType::Integer, false) == 66 && Count(KeltraValueType::Float, false) == 86 &&
                  Count(KeltraValueType::Double, false) == 66 &&
                  Count(KeltraValueType::Enumeration, false) == 37 &&
                  Count(KeltraValueType::Boolean, false) == 22,
              "scalars per type");
// These 4 + 5 + 9 + 86 = 104 rows have a variable record besides their fixed one; with the 277
// scalars above they make up the 381 parameters.
static_assert(Count(KeltraValueType::Integer, true) == 4 && Count(KeltraValueType::Float, true) == 5 &&
                  Count(KeltraValueType::Double, true) == 9 && Count(KeltraValueType::Character, true) == 86,
              "arrays and texts per type");
// The union leaves out 381 - 371 = 10 rows: the ones that carry only kCurd, or kCurd with kDispl,
// and so reach neither file.
static_assert(CountInGroups(kAcqu, 0) == 240 && CountInGroups(kProc, 0) == 175 &&
                  CountInGroups(kAcqu | kProc, 0) == 371,
              "parameters per file");
static_assert(Table::kFixedRecordCount * Table::kFixedRecordBytes == Table::kVariableSectionOffset,
              "the fixed section ends where the variable section starts");
// Adding a text of 64 bytes moves the end record by one fixed record, one record header and 64
// bytes, so kEndRecordOffset changes by that sum.
static_assert(Table::kVariableSectionOffset + VariableRecordCount() * Table::kRecordHeaderBytes +
                      VariableValueBytes() ==
                  Table::kEndRecordOffset,
              "the variable section ends where ENDE starts");
// kTableLength goes into the header record and bounds the walks of CKeltraPar; the closing zero
// bytes lie outside it.
static_assert(Table::kEndRecordOffset + Table::kRecordHeaderBytes + 4 == Table::kTableLength &&
                  Table::kTableLength + 4 == Table::kImageBytes,
              "ENDE with its 4-byte value ends the table; four zero bytes close the image");

// ---- building the image ----------------------------------------------------------------------

/// The image being built: a store past its end is a fault of the table's layout.
using ImageWriter = GVL::GENERIC::RecordWriter;

void PutHeader(ImageWriter& image, std::uint64_t at, const char* name, std::int32_t size,
               std::uint32_t flags) {
    // Copies the name without its NUL and relies on the zero-filled image for the closing NUL and
    // the padding. The places 8 and 12 are the ones CKeltraParDef::Size and Flags read.
    image.Copy(at, name, Length(name));
    image.Store(at + 8, static_cast<std::uint32_t>(size));
    image.Store(at + 12, flags);
}

std::uint32_t FlagsOf(const Row& row) {
    // The counterpart of CKeltraParDef::Type, Groups and IsArray, which take the word apart again.
    // The parts can be joined with | because SizesAreValid keeps the groups within their mask.
    return row.groups | (static_cast<std::uint32_t>(row.type) << Table::kTypeShift) |
           (row.array ? Table::kArrayFlag : 0u);
}

/// One element of the initial value in the layout of the row's type.
void PutElement(ImageWriter& image, std::uint64_t at, const Row& row) {
    switch (row.type) {
        case KeltraValueType::Float:
            image.Store(at, static_cast<float>(row.number));
            break;
        case KeltraValueType::Double:
            image.Store(at, row.number);
            break;
        case KeltraValueType::Character:
            break;
        default:
            // Integers, enumerations and booleans. The cast selects the 4-byte form; storing the
            // double itself would take 8 bytes and run into the next array element.
            image.Store(at, static_cast<std::int32_t>(row.number));
            break;
    }
}

// strcmp orders by byte value, so capitals come before small letters: "ACQMID" before "AccE".
// GetParDef searches with strncmp and relies on just this order; a sort that ignores case would
// hide parameters from it.
bool ByName(const Row* a, const Row* b) { return std::strcmp(a->name, b->name) < 0; }

// Builds the table from front to back: fixed records, variable records, end record. `at` runs on
// through all three parts without a reset, and the assertions above make sure that it reaches each
// part at its stated offset.
std::vector<std::uint8_t> BuildImage() {
    // The zeros are relied on: they close and pad names and texts, fill the unused half of 4-byte
    // scalars and form the last bytes of the image.
    std::vector<std::uint8_t> image(Table::kImageBytes, 0);
    // Neither record has group bits, so BuildFileText does not write them as parameters. Both
    // start with the value 0; the header's is replaced below.
    constexpr Row kHeader = Int(Table::kHeaderName, 0);
    constexpr Row kClosing = Int(Table::kClosingName, 0);

    std::vector<const Row*> fixed;
    std::vector<const Row*> variable;
    for (const Row& row : kRows) {
        // An array or text gets a record in both sections: the fixed one makes it findable by
        // binary search and tells its kind, the variable one holds the value.
        fixed.push_back(&row);
        if (row.array) variable.push_back(&row);
    }
    std::sort(fixed.begin(), fixed.end(), ByName);
    std::sort(variable.begin(), variable.end(), ByName);
    // Put in after the sort, so their places do not hang on it. They still fit the search order:
    // "A000" precedes the parameter names because '0' comes before the letters, and no parameter
    // name starts with Z.
    fixed.insert(fixed.begin(), &kHeader);
    fixed.push_back(&kClosing);

    ImageWriter out(image.data(), image.size(), "parameter table image",
                    GVL::GENERIC::ThrowRecordLayoutFault);
    std::uint64_t at = 0;
    for (const Row* row : fixed) {
        PutHeader(out, at, row->name, kScalarSize, FlagsOf(*row));
        const std::uint64_t value = at + Table::kRecordHeaderBytes;
        if (row->array) {
            // BuildFileText looks for this marker to skip the record and to write the parameter
            // from its variable record instead.
            out.Copy(value, Table::kArrayMarker, Length(Table::kArrayMarker));
        } else {
            PutElement(out, value, *row);
        }
        at += Table::kFixedRecordBytes;
    }
    // These two stores must follow the loop, which has written 0 as the header's value.
    // FixedSectionEnd and TableEnd read the count, 383, and the table length from here; with a
    // count of 0 every look-up would fail.
    out.Store(Table::kRecordHeaderBytes, static_cast<std::uint32_t>(Table::kFixedRecordCount));
    out.Store(Table::kRecordHeaderBytes + 4, static_cast<std::uint32_t>(Table::kTableLength));

    // GetParDef walks this section from its start, so the sorting is not needed for the look-up;
    // it sets the order in which arrays and texts appear in a parameter file.
    for (const Row* row : variable) {
        PutHeader(out, at, row->name, row->size, FlagsOf(*row));
        const std::uint64_t value = at + Table::kRecordHeaderBytes;
        if (row->type == KeltraValueType::Character) {
            out.Copy(value, row->text, Length(row->text));
        } else {
            // Fills the area element by element: PDELAY with 16 bytes gets the value 10 at the
            // offsets 0, 4, 8 and 12.
            const std::int32_t element = ElementBytes(row->type);
            for (std::int32_t offset = 0; offset < row->size; offset += element)
                PutElement(out, value + static_cast<std::uint64_t>(offset), *row);
        }
        at += Table::kRecordHeaderBytes + static_cast<std::uint64_t>(row->size);
    }
    // The end record has a 4-byte value that stays zero. BuildFileText stops at its name;
    // GetParDef steps over it and runs out of table.
    PutHeader(out, at, Table::kEndName, 4, 0);
    return image;
}

}  // namespace

const std::vector<std::uint8_t>& KeltraParameterTable::Image() {
    // Built at the first call and kept until the program ends; C++ guarantees that concurrent
    // first calls build it once. The result is shared and const, so a parameter set needs a copy
    // of its own to change.
    static const std::vector<std::uint8_t> image = BuildImage();
    return image;
}

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
