// The notepad's X12 translators as the received-report translations give
// them: the editor's kind detection and the readable 997/TA1 and 277 texts.
// An error during a translation shows the error box through `prompter`; the
// support tables (997CODES, 277CODES) come from the data folder.
#pragma once

#include "common/shared_values.h"
#include "notepad/x12_port.h"
#include "platform/dialogs/prompter.h"

namespace qm::notepad {

class ResponseTranslators : public X12Translators {
public:
    ResponseTranslators(const common::SharedValues& shared, dlg::Prompter& prompter)
        : shared_(shared), prompter_(prompter) {}

    std::string detectKind(std::string_view text) override;
    std::optional<std::string> translate997(std::string_view text) override;
    std::optional<std::string> translate277(std::string_view text) override;
    bool available() const override { return true; }

private:
    const common::SharedValues& shared_;
    dlg::Prompter& prompter_;
};

}  // namespace qm::notepad
