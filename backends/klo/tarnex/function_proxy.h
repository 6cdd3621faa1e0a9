#pragma once
// How the container library reports. Problems it can live with (a directory it rebuilds, a
// checksum it tolerates) become texts handed to the process-wide function proxy; the proxy also
// formats the message of every CKPSException and decides whether exceptions are echoed as
// texts. The program installs the null proxy, which discards every text.
//
// The active proxy is one process-wide pointer; while none is installed the library behaves as
// if the null proxy were, so no report ever goes through a missing proxy.

#include <cstdint>
#include <string>

namespace Tarnex {

/// The callbacks of a host. The operations keep this order; the last five serve hosts with
/// stored settings and are not called by the library.
class CFunctionProxyIF {
public:
    virtual ~CFunctionProxyIF() = default;

    virtual int32_t GetHostKind() = 0;
    virtual int32_t GetHostVersion() = 0;
    /// The library's trace of a problem.
    virtual void ReportError(const std::string& text) = 0;
    /// A notice that is not a problem (a repaired file, a vanished one).
    virtual void ReportNotice(const std::string& text) = 0;
    /// Whether every reporting exception is also passed to ReportError.
    virtual bool ShouldReportExceptions() = 0;
    /// The message of an exception from its code and its texts.
    virtual std::string FormatError(uint32_t code) = 0;
    virtual std::string FormatError(uint32_t code, const std::string& m1) = 0;
    virtual std::string FormatError(uint32_t code, const std::string& m1, const std::string& m2) = 0;
    virtual std::string FormatError(uint32_t code, const std::string& m1, const std::string& m2,
                                    const std::string& m3, const std::string& m4, const std::string& m5) = 0;
    virtual std::string QueryText(uint32_t section, uint32_t entry, const std::string& defaultText) = 0;
    virtual int32_t QueryNumber(uint32_t section, uint32_t entry, int32_t defaultValue) = 0;
    virtual void StoreNumber(uint32_t section, uint32_t entry, int32_t value) = 0;
    virtual int64_t QueryWideNumber(uint32_t section, uint32_t entry, int64_t defaultValue) = 0;
    virtual void StoreWideNumber(uint32_t section, uint32_t entry, int64_t value) = 0;

protected:
    CFunctionProxyIF() = default;
    CFunctionProxyIF(const CFunctionProxyIF&) = default;
    CFunctionProxyIF& operator=(const CFunctionProxyIF&) = default;
};

/// The proxy of this program: discards texts, echoes no exception and formats messages as
/// "code: C4000063, m1: '...', ..." (the code in upper-case hexadecimal).
class CNullFunctionProxy : public CFunctionProxyIF {
public:
    /// The one process-wide instance.
    static CNullFunctionProxy& Instance() noexcept;

    /// The answer of GetHostVersion.
    static constexpr int32_t kHostVersion = 29920200;  // 0x01C88BC8

    int32_t GetHostKind() override { return 0; }
    int32_t GetHostVersion() override { return kHostVersion; }
    void ReportError(const std::string&) override {}
    void ReportNotice(const std::string&) override {}
    bool ShouldReportExceptions() override { return false; }
    std::string FormatError(uint32_t code) override;
    std::string FormatError(uint32_t code, const std::string& m1) override;
    std::string FormatError(uint32_t code, const std::string& m1, const std::string& m2) override;
    std::string FormatError(uint32_t code, const std::string& m1, const std::string& m2,
                            const std::string& m3, const std::string& m4, const std::string& m5) override;
    std::string QueryText(uint32_t, uint32_t, const std::string& defaultText) override { return defaultText; }
    int32_t QueryNumber(uint32_t, uint32_t, int32_t defaultValue) override { return defaultValue; }
    void StoreNumber(uint32_t, uint32_t, int32_t) override {}
    int64_t QueryWideNumber(uint32_t, uint32_t, int64_t defaultValue) override { return defaultValue; }
    void StoreWideNumber(uint32_t, uint32_t, int64_t) override {}
};

/// Installs `proxy` as the active proxy (null: none, which acts as the null proxy). The caller
/// keeps the proxy alive while it is installed.
void SetFunctionProxy(CFunctionProxyIF* proxy) noexcept;
/// The active proxy, or the null proxy while none is installed.
CFunctionProxyIF& GetFunctionProxy() noexcept;

/// The library's report calls, through the active proxy.
void ReportError(const std::string& text);
void ReportNotice(const std::string& text);

/// "C4000063": a code in upper-case hexadecimal without leading zeros.
std::string FormatCodeHex(uint32_t code);

/// The codes of the container library's CKPSException. Stored in logs and compared by callers:
/// the values never change.
namespace KpsError {
enum Code : uint32_t {
    SummaryWithoutCollection = 0xC4000002,    ///< a summary asked for a type without a collection type
    FileChangedBehindContainer = 0xC4000032,  ///< a closed handle reopened for a changed file; path
    WildcardKeyInDirectory = 0xC4000033,      ///< "CDirectory::Add_T(", ")"
    BlockNotFound = 0xC4000038,               ///< a must-exist search found nothing; an id in no session
    AmbiguousSearch = 0xC4000039,             ///< a wildcard or keyless search matched several blocks
    SessionHeaderUnreadable = 0xC400003A,     ///< "read error" or "magic mismatch", path
    WriteSessionHeaderNotWritten = 0xC400003B,
    BlockHeaderUnreadable = 0xC400003C,  ///< "read error", "magic mismatch" or "uniqueID mismatch", path
    BlockPayloadUnreadable = 0xC400003D,
    BlockNotWritten = 0xC400003E,
    FileHeaderInvalid = 0xC4000040,           ///< path
    PlatformFileError = 0xC400005F,           ///< the file error's message
    PathIsFolder = 0xC4000060,                ///< path
    ContainerReadOnly = 0xC4000061,           ///< path
    PathMissing = 0xC4000063,                 ///< path + " should exist!"
    CollectionShorterThanCount = 0xC4000064,  ///< "CSession:ReadDataBlockDirect"
    DiskSpaceTooLow = 0xC400007E,             ///< path, bytes needed in decimal
};
}  // namespace KpsError

}  // namespace Tarnex
