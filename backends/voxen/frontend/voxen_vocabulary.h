#pragma once
// The fixed names of a Voxen spectrum folder: its files and folders, the value words the reader
// compares against and the keys of its parameter files.
//
// Every name exists once, here. The constants are character arrays, so they convert to
// std::string wherever a key or a file name is expected (map look-ups, ReadSingleParameter,
// comparisons with a std::string) and need no construction at program start.
//
// File and folder names are held in upper case; the files on disk may be spelled otherwise
// (the writer creates them in lower case), so every open of one goes through the case-insensitive
// look-up of platform/paths/case_insensitive_lookup.h. Parameter keys are compared exactly: "td"
// is not "TD".
//
// Naming: kFile / kFolder / kWord / kKey followed by the text in camel case.

namespace QORV {
namespace OMRA {
namespace VOXEN {

// ---- files and folders of a spectrum folder --------------------------------------------------

inline constexpr char kFileFid[] = "FID";                   ///< acquired intensities
inline constexpr char kFileAcqus[] = "ACQUS";               ///< acquisition parameters
inline constexpr char kFileSptype[] = "SPTYPE";             ///< first line names the kind of spectrum
inline constexpr char kFolderPdata[] = "PDATA";             ///< processed data; holds the folder "1"
inline constexpr char kFolderProcessing[] = "1";            ///< the only processing number: PDATA/1
inline constexpr char kFile1r[] = "1R";                     ///< processed intensities, PDATA/1/1R
inline constexpr char kFileProcs[] = "PROCS";               ///< processing parameters, PDATA/1/PROCS
inline constexpr char kFileProc[] = "PROC";                 ///< second processing parameters, PDATA/1/PROC
inline constexpr char kFilePeakListXml[] = "PEAKLIST.XML";  ///< peak list, PDATA/1/PEAKLIST.XML

// ---- value words ------------------------------------------------------------------------------

// Kinds of acquisition, compared in upper case.
inline constexpr char kWordTof[] = "TOF";
inline constexpr char kWordPsd[] = "PSD";
inline constexpr char kWordIcr[] = "ICR";
// Boolean texts, compared trimmed and upper-cased: "YES" is true, "NO" and "XSFALSE" are false.
inline constexpr char kWordYes[] = "YES";
inline constexpr char kWordNo[] = "NO";
inline constexpr char kWordXsFalse[] = "XSFALSE";

// ---- parameter keys ---------------------------------------------------------------------------

// Point counts, byte orders (0 little endian) and intensity exponents of the intensity files.
inline constexpr char kKeyTd[] = "TD";            ///< points in FID
inline constexpr char kKeySi[] = "SI";            ///< points in 1R; also the ICR point count
inline constexpr char kKeyBytorda[] = "BYTORDA";  ///< byte order of FID
inline constexpr char kKeyBytordp[] = "BYTORDP";  ///< byte order of 1R
inline constexpr char kKeyNc[] = "NC";            ///< FID intensities are multiplied by 2^NC
inline constexpr char kKeyNcProc[] = "NC_proc";   ///< the same for 1R

// TOF, linear and ICR calibration constants.
inline constexpr char kKeyDelay[] = "DELAY";  ///< TOF time delay
inline constexpr char kKeyDw[] = "DW";        ///< TOF sampling interval
inline constexpr char kKeyMl1[] = "ML1";
inline constexpr char kKeyMl2[] = "ML2";
inline constexpr char kKeyMl3[] = "ML3";
inline constexpr char kKeyMl1Raw[] = "ML1_raw";  ///< raw copies of ML1 to ML3, preferred for acquired spectra
inline constexpr char kKeyMl2Raw[] = "ML2_raw";
inline constexpr char kKeyMl3Raw[] = "ML3_raw";
inline constexpr char kKeyNrxCal[] = "NRXCal";  ///< the whole calibration as transformator text

// HPC correction.
inline constexpr char kKeyHpCal[] = "HPCal";      ///< list of coefficients
inline constexpr char kKeyHpclOrd[] = "HPClOrd";  ///< polynomial order
inline constexpr char kKeyHpcgc0[] = "Hpcgc0";
inline constexpr char kKeyHpcgc2[] = "Hpcgc2";
inline constexpr char kKeyHpclBLo[] = "HPClBLo";  ///< lower mass bound
inline constexpr char kKeyHpclBHi[] = "HPClBHi";  ///< upper mass bound
inline constexpr char kKeyHpclUse[] = "HPClUse";  ///< boolean text: apply the correction

// FAST and Vorm calibrations.
inline constexpr char kKeyRefFull[] = "RefFull";
inline constexpr char kKeyUrefl[] = "Urefl";
inline constexpr char kKeyParent[] = "Parent";    ///< precursor mass; 0 or absent means none
inline constexpr char kKeyCalPrnt[] = "CalPrnt";  ///< calibration parent mass
inline constexpr char kKeyPsdSpc[] = "PSDSPC";    ///< list of SPC coefficients
inline constexpr char kKeyPsdOcp[] = "PSDOCP";    ///< list of OCP coefficients
inline constexpr char kKeySpcOrd[] = "SPCOrd";
inline constexpr char kKeyOcpOrd[] = "OCPOrd";
inline constexpr char kKeyFastCal[] = "FASTCal";  ///< path of a classic calibration file, or XML text
inline constexpr char kKeyVmrCal[] = "VmrCal";    ///< list: Vorm calibration polynomial
inline constexpr char kKeyVmrOrd[] = "VmrOrd";
inline constexpr char kKeyVmrBLo[] = "VmrBLo";
inline constexpr char kKeyVmrBHi[] = "VmrBHi";
inline constexpr char kKeyTVmrCor[] = "TVmrCor";

// ICR.
inline constexpr char kKeyCalmet[] = "Calmet";
inline constexpr char kKeyMode[] = "MODE";
inline constexpr char kKeyDm[] = "DM";      ///< ICR mode when MODE does not convert
inline constexpr char kKeyTilt[] = "TILT";  ///< boolean text, read from PDATA/1/PROC
inline constexpr char kKeyFrLow[] = "FR_low";
inline constexpr char kKeySwH[] = "SW_h";
inline constexpr char kKeyHvo[] = "HVO";  ///< its sign gives the polarity

// Polarity, kind of spectrum and acquisition-kind detection.
inline constexpr char kKeyPolari[] = "POLARI";  ///< "0" or "1"
inline constexpr char kKeyAqopM[] = "AQOP_m";
inline constexpr char kKeyDataTyp[] = "DataTyp";  ///< linear sub-kind: 0 MS, 1 FAST pasted, 2 Vorm
inline constexpr char kKeyDtaType[] = "DTATYPE";
inline constexpr char kKeySpType[] = "SPType";
inline constexpr char kKeyFastOn[] = "FASTON";  ///< yes/no

// Identities and analysis information.
inline constexpr char kKeyIdRaw[] = "ID_raw";  ///< GUID of the acquired spectrum
inline constexpr char kKeyId[] = "ID";         ///< GUID of the processed spectrum
inline constexpr char kKeyCurrSpecFile[] = "CurrSpecFile";
inline constexpr char kKeyRunGuid[] = "RunGUID";
inline constexpr char kKeyAqDate[] = "AQ_DATE";
inline constexpr char kKeyAcqMeth[] = "ACQMETH";
inline constexpr char kKeyOpId[] = "OpId";
inline constexpr char kKeyQkVer[] = "QKVer";
inline constexpr char kKeyInstrId[] = "InstrID";
inline constexpr char kKeyInstTyp[] = "InstTyp";

// Written by the Voxen writer.
inline constexpr char kKeyBufType[] = "BufType";
inline constexpr char kKeySegNo[] = "SEGNO";
inline constexpr char kKeySmpNam[] = "SMPNAM";
inline constexpr char kKeyChipNo[] = "CHIPNO";
inline constexpr char kKeyPatchNo[] = "PATCHNO";
inline constexpr char kKeyExpNo[] = "EXPNO";
inline constexpr char kKeyPath[] = "PATH";
inline constexpr char kKeyAcquVer[] = "Acquver";

/// Every key above. A spectrum's reading looks its parameters up by these keys and by the names
/// of its definitions, and by no others: what a reading keeps of a folder's parameters for the
/// next is the entries of these keys (a key added above is added here).
inline constexpr const char* kParameterKeys[] = {
    kKeyTd,      kKeySi,      kKeyBytorda,      kKeyBytordp, kKeyNc,      kKeyNcProc,  kKeyDelay,
    kKeyDw,      kKeyMl1,     kKeyMl2,          kKeyMl3,     kKeyMl1Raw,  kKeyMl2Raw,  kKeyMl3Raw,
    kKeyNrxCal,  kKeyHpCal,   kKeyHpclOrd,      kKeyHpcgc0,  kKeyHpcgc2,  kKeyHpclBLo, kKeyHpclBHi,
    kKeyHpclUse, kKeyRefFull, kKeyUrefl,        kKeyParent,  kKeyCalPrnt, kKeyPsdSpc,  kKeyPsdOcp,
    kKeySpcOrd,  kKeyOcpOrd,  kKeyFastCal,      kKeyVmrCal,  kKeyVmrOrd,  kKeyVmrBLo,  kKeyVmrBHi,
    kKeyTVmrCor, kKeyCalmet,  kKeyMode,         kKeyDm,      kKeyTilt,    kKeyFrLow,   kKeySwH,
    kKeyHvo,     kKeyPolari,  kKeyAqopM,        kKeyDataTyp, kKeyDtaType, kKeySpType,  kKeyFastOn,
    kKeyIdRaw,   kKeyId,      kKeyCurrSpecFile, kKeyRunGuid, kKeyAqDate,  kKeyAcqMeth, kKeyOpId,
    kKeyQkVer,   kKeyInstrId, kKeyInstTyp,      kKeyBufType, kKeySegNo,   kKeySmpNam,  kKeyChipNo,
    kKeyPatchNo, kKeyExpNo,   kKeyPath,         kKeyAcquVer};

}  // namespace VOXEN
}  // namespace OMRA
}  // namespace QORV
