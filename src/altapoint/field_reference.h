// Template field references: "ALIAS:FIELD" parts (several joined with '+')
// turned into the text a template element or a condition operand receives,
// and the format codes that reshape it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "altapoint/claim_records.h"
#include "altapoint/generator_policy.h"
#include "platform/dialogs/prompter.h"

namespace qm::altapoint {

// The template row being walked, for messages.
struct TemplateRowContext {
    std::string segIndex;   // SEGINDEX as stored
    std::string loop;       // LOOP, trimmed
    std::string elementId;  // ELEMENT_ID, trimmed
    std::string type;       // TYPE, trimmed
};

// Where template definition errors are recorded (APFORMERRORS.csv).
class TemplateErrorLog {
public:
    virtual ~TemplateErrorLog() = default;
    // Appends one line; `text` is the line without its enclosing quotes and
    // line end.
    virtual void append(const std::string& text) = 0;
};

// "D8", "D6", "%A", "%B", "%C", "%E", "%F", "%G"; any other code (case and
// blanks count) leaves the text unchanged. The % codes work on the text in
// the X12 character set (common::toX12Charset): an accented letter counts as
// its base letter.
std::string ApplyFieldFormat(const std::string& text, std::string_view format);

class FieldResolver {
public:
    FieldResolver(ClaimRecords& records, dlg::Prompter& prompter, TemplateErrorLog& errors)
        : records_(records), prompter_(prompter), errors_(errors) {}

    void setTemplateRow(TemplateRowContext row) { row_ = std::move(row); }
    // The version's rules for references, conditions and the walk.
    void setPolicy(const GeneratorPolicy& policy) { policy_ = policy; }
    const GeneratorPolicy& policy() const { return policy_; }

    // The value of a reference: each '+' part upper-cased (lower-cased under
    // the policy's lowerCaseReferences) and trimmed; a part
    // without ':' is a literal (never formatted); a null value is ""; a
    // column the record lacks shows its message and the whole reference
    // gives "".
    std::string value(std::string_view fieldInfo, std::string_view format);

    // The references read since the last clear whose text held a character
    // the claim file has no form for ("PATIENT:LNAME"), each once in order.
    const std::vector<std::string>& unreadableValues() const { return unreadable_; }
    void clearUnreadableValues() { unreadable_.clear(); }

private:
    struct MissingColumn {};
    std::string part(std::string_view text, std::string_view format);
    std::optional<std::string> aliasValue(const std::string& alias, const std::string& field,
                                          const std::string& wholePart);
    std::optional<std::string> columnText(const RecordRow& row, const std::string& alias, const std::string& field);

    ClaimRecords& records_;
    dlg::Prompter& prompter_;
    TemplateErrorLog& errors_;
    TemplateRowContext row_;
    GeneratorPolicy policy_;
    std::vector<std::string> unreadable_;
};

}  // namespace qm::altapoint

namespace qm::altapoint {

// APFORMERRORS.csv in the data folder: each line appended as one quoted item
// ending in CR LF; the file is created owner-only. Throws std::runtime_error
// when it cannot be written.
class TemplateErrorFile : public TemplateErrorLog {
public:
    explicit TemplateErrorFile(std::filesystem::path dataFolder) : file_(std::move(dataFolder) / "APFORMERRORS.csv") {}
    void append(const std::string& text) override;
    const std::filesystem::path& path() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace qm::altapoint
