// What the notepad needs of the received-report translators: the kind of an
// X12 text and the readable 997/TA1 and 277 translations. ResponseTranslators
// gives them; without it, UnavailableTranslators answers "no kind" and the
// window refuses the translations with kTranslationUnavailableText.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::notepad {

inline constexpr const char* kTranslationUnavailableText =
    "The 997 and 277 translations are not available in this version of the Quillmark.";

class X12Translators {
public:
    virtual ~X12Translators() = default;
    // "997", "277", "ERA", "UB92", "Claim" or "" for the editor's text.
    virtual std::string detectKind(std::string_view text) = 0;
    // The readable translation, or nullopt when it cannot be made.
    virtual std::optional<std::string> translate997(std::string_view text) = 0;
    virtual std::optional<std::string> translate277(std::string_view text) = 0;
    virtual bool available() const = 0;
};

class UnavailableTranslators : public X12Translators {
public:
    std::string detectKind(std::string_view) override { return {}; }
    std::optional<std::string> translate997(std::string_view) override { return std::nullopt; }
    std::optional<std::string> translate277(std::string_view) override { return std::nullopt; }
    bool available() const override { return false; }
};

}  // namespace qm::notepad
