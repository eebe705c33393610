/*
 * Maps button sets to their replies and replies to their names, with switches that have no default
 * case, so compiler warnings can point out an enumerator left out.
 */
#include "platform/dialogs/prompter.h"

namespace qm::dlg {

std::vector<UserReply> repliesOf(Buttons buttons) {
    switch (buttons) {
    case Buttons::OKOnly: return {UserReply::OK};
    case Buttons::OKCancel: return {UserReply::OK, UserReply::Cancel};
    case Buttons::AbortRetryIgnore: return {UserReply::Abort, UserReply::Retry, UserReply::Ignore};
    case Buttons::YesNoCancel: return {UserReply::Yes, UserReply::No, UserReply::Cancel};
    case Buttons::YesNo: return {UserReply::Yes, UserReply::No};
    case Buttons::RetryCancel: return {UserReply::Retry, UserReply::Cancel};
    }
    // Reached only by a value outside the enumeration, such as a cast integer; the list is never
    // empty, so a first button exists.
    return {UserReply::OK};
}

const char* replyName(UserReply reply) {
    switch (reply) {
    case UserReply::OK: return "OK";
    case UserReply::Cancel: return "Cancel";
    case UserReply::Abort: return "Abort";
    case UserReply::Retry: return "Retry";
    case UserReply::Ignore: return "Ignore";
    case UserReply::Yes: return "Yes";
    case UserReply::No: return "No";
    }
    return "?";
}

}  // namespace qm::dlg
