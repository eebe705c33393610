/*
 * Passes the notepad's text on to the response functions, adding the data folder and the error
 * prompter it holds by reference, so both must outlive this object; an empty optional from a
 * translation goes back to the caller unchanged.
 */
#include "notepad/response_translators.h"

#include "responses/ack_translation.h"
#include "responses/claim_status_translation.h"
#include "responses/file_kind.h"

namespace qm::notepad {

std::string ResponseTranslators::detectKind(std::string_view text) {
    return responses::AutoDetectFileTypeOfEditor(text);
}

// Each translation works on its own copy of the text.
std::optional<std::string> ResponseTranslators::translate997(std::string_view text) {
    std::string copy(text);
    return responses::Translate997(copy, responses::AckTranslationContext{shared_.DataFolder, prompter_});
}

std::optional<std::string> ResponseTranslators::translate277(std::string_view text) {
    std::string copy(text);
    return responses::Translate277(copy, shared_.DataFolder, prompter_);
}

}  // namespace qm::notepad
