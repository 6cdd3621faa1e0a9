#pragma once
// COboReader: one ontology file in OBO 1.2 text form (psi-ms.obo, unit.obo), read whole when
// it is constructed. The mzML writer asks it for the name of a term by accession and describes
// the vocabulary with the header's namespace, version and release date.
//
// The reader is lenient about content: lines it does not understand are skipped and no line ends
// the reading early. A path that names no file, or a file that cannot be read, gives an empty
// reader whose look-ups all answer with an empty name; LoadStatus() says which of the two, so
// the owner can refuse to write a document without names.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace QORV {
namespace LMV {

/// One [Term] stanza.
struct COboTerm {
    std::string id;           ///< the accession, "MS:1000574"
    std::string name;         ///< the term's name
    std::string synonym;      ///< the last synonym line's value
    std::string def;          ///< the definition as written, quotes and references included
    bool isObsolete = false;  ///< an is_obsolete line said exactly "true"
    std::string replacedBy;   ///< the last replaced_by line's value
};

class COboReader {
public:
    /// How the constructor fared with the file.
    enum class LoadStatus {
        Loaded,      ///< the file was read (it may still hold no terms)
        NotFound,    ///< the path is empty, missing or names a folder
        Unreadable,  ///< the file exists but could not be read, or exceeds kMaxFileBytes
    };

    /// The largest ontology file read (the PSI-MS ontology is a few megabytes).
    static constexpr std::size_t kMaxFileBytes = 64u * 1024u * 1024u;

    /// An empty reader without a path.
    COboReader() = default;
    /// Stores the path and reads the file.
    explicit COboReader(const std::string& filePath);
    /// Reads OBO text already in memory; `filePath` is only recorded.
    static COboReader FromText(std::string_view text, const std::string& filePath = std::string());

    /// The name of the term with `accession`, following replaced_by of obsolete terms; empty
    /// when no term has that accession or a chain of replacements does not come to an end.
    std::string FindTerm(const std::string& accession) const;

    LoadStatus GetLoadStatus() const noexcept { return m_loadStatus; }
    /// Why the file could not be read; empty when it was read.
    const std::string& GetLoadError() const noexcept { return m_loadError; }

    // The vocabulary's description. The owner may overwrite version, fullName, id and uri.
    std::string version;      ///< remark "version", else the header's data-version
    std::string fullName;     ///< set by the owner
    std::string id;           ///< the first remark "namespace" ("MS")
    std::string uri;          ///< set by the owner
    std::string releaseDate;  ///< remark "release date"
    std::string path;         ///< the path given to the constructor
    /// The terms in file order. Read only: FindTerm keeps an index into them.
    std::vector<COboTerm> terms;

private:
    void Parse(std::string_view text);
    void StoreTerm(COboTerm& pending);

    /// The position in `terms` of the first term of each accession.
    std::unordered_map<std::string, std::size_t> m_firstTermOf;
    LoadStatus m_loadStatus = LoadStatus::NotFound;
    std::string m_loadError;
};

}  // namespace LMV
}  // namespace QORV
