#include "app/mzml/obo_reader.h"

#include <utility>

#include "foundation/gvl/src/generic/file_helper.h"
#include "platform/files/file_io.h"

namespace QORV {
namespace LMV {

namespace {

/// Tag and value of one line: the tag before the first colon; the value from the second
/// character after it (the first is the blank that normally follows the colon). A line without
/// a colon is all tag.
struct TagValue {
    std::string_view tag;
    std::string_view value;
};

TagValue SplitTag(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {line, line.empty() ? line : line.substr(1)};
    }
    const std::string_view value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string_view();
    return {line.substr(0, colon), value};
}

/// The line without trailing blanks and tabs (unit.obo ends some ids with two tabs).
std::string_view TrimTrailingBlanks(std::string_view line) {
    const std::size_t end = line.find_last_not_of(" \t");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

bool IsStanzaHeader(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

}  // namespace

COboReader::COboReader(const std::string& filePath) : path(filePath) {
    if (filePath.empty() || !GVL::GENERIC::CFileHelper::IsFile(filePath)) {
        m_loadStatus = LoadStatus::NotFound;
        return;
    }
    std::string content;
    if (const lumivane::platform::FileError error =
            lumivane::platform::ReadFile(filePath, kMaxFileBytes, content)) {
        m_loadStatus = LoadStatus::Unreadable;
        m_loadError = error.Message();
        return;
    }
    Parse(content);
    m_loadStatus = LoadStatus::Loaded;
}

COboReader COboReader::FromText(std::string_view text, const std::string& filePath) {
    COboReader reader;
    reader.path = filePath;
    reader.Parse(text);
    reader.m_loadStatus = LoadStatus::Loaded;
    return reader;
}

void COboReader::StoreTerm(COboTerm& pending) {
    if (!pending.id.empty()) {
        m_firstTermOf.emplace(pending.id, terms.size());
        terms.push_back(std::move(pending));
    }
    pending = COboTerm();
}

void COboReader::Parse(std::string_view text) {
    COboTerm pending;
    bool inTermStanza = false;
    bool inHeader = true;
    bool namespaceSeen = false;
    bool versionSeen = false;
    std::string dataVersion;

    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = TrimTrailingBlanks(line);
        if (line.empty()) continue;

        // Every stanza header ends the pending term; only [Term] stanzas fill the next one, so
        // the lines of [Typedef] and other stanzas never leak into a term.
        if (IsStanzaHeader(line)) {
            StoreTerm(pending);
            inTermStanza = line == "[Term]";
            inHeader = false;
            continue;
        }

        const TagValue tv = SplitTag(line);
        if (tv.tag == "remark") {
            const TagValue sub = SplitTag(tv.value);
            if (sub.tag == "namespace") {
                // psi-ms.obo names "MS" and then "PEFF": the first namespace is the vocabulary's.
                if (!namespaceSeen) id = std::string(sub.value);
                namespaceSeen = true;
            } else if (sub.tag == "version") {
                version = std::string(sub.value);
                versionSeen = true;
            } else if (sub.tag == "release date") {
                releaseDate = std::string(sub.value);
            }
        } else if (inHeader) {
            if (tv.tag == "data-version" && dataVersion.empty()) dataVersion = std::string(tv.value);
        } else if (inTermStanza) {
            if (tv.tag == "id") {
                pending.id = std::string(tv.value);
            } else if (tv.tag == "name") {
                pending.name = std::string(tv.value);
            } else if (tv.tag == "def") {
                pending.def = std::string(tv.value);
            } else if (tv.tag == "synonym") {
                pending.synonym = std::string(tv.value);
            } else if (tv.tag == "is_obsolete") {
                pending.isObsolete = tv.value == "true";
            } else if (tv.tag == "replaced_by") {
                pending.replacedBy = std::string(tv.value);
            }
        }
    }
    StoreTerm(pending);
    if (!versionSeen) version = dataVersion;
}

std::string COboReader::FindTerm(const std::string& accession) const {
    std::string key = accession;
    // A chain of replacements through distinct terms takes fewer steps than there are terms; one
    // that takes more runs in a cycle and gives no name.
    for (std::size_t replacements = 0;; ++replacements) {
        const auto found = m_firstTermOf.find(key);
        if (found == m_firstTermOf.end()) return std::string();
        const COboTerm& term = terms[found->second];
        if (!term.isObsolete || term.replacedBy.empty()) return term.name;
        if (replacements >= terms.size()) return std::string();
        // "MS:1000001 ! comment" is followed as the accession alone.
        key = term.replacedBy.substr(0, term.replacedBy.find_first_of(" \t"));
    }
}

}  // namespace LMV
}  // namespace QORV
