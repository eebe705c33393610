// Describing texts of the extraction result codes.
#include "platform/zip/zip.h"

namespace qm::zip {

// Turns an extraction result code into a full sentence that can be shown as it stands. Each case
// returns directly and the switch has no default, so a compiler that checks enum switches can
// point out a code added without a text. A value that matches no case reaches the last line, which
// names its number: 99 would give "Unknown zip error 99."
std::string codeText(Code code) {
    switch (code) {
    case Code::Ok: return "No error.";
    case Code::ArchiveUnreadable: return "The zip file is missing, is not a zip file or is damaged.";
    case Code::UnsafeMember: return "The zip file holds a member whose name leads outside the target folder.";
    case Code::WriteFailed: return "A file could not be written into the target folder.";
    case Code::Exists: return "A file of the same name exists and was not replaced.";
    case Code::DamagedMember: return "A member of the zip file is damaged or packed in an unknown way.";
    case Code::TooLarge: return "A member of the zip file, or the zip file as a whole, unpacks to more than the program unpacks.";
    case Code::Cancelled: return "The unpacking was cancelled.";
    case Code::NoMatch: return "No file in the zip file matches the file mask.";
    case Code::NeedsPassword: return "The zip file is encrypted and needs a password.";
    case Code::WrongPassword: return "The password does not open the zip file.";
    }
    return "Unknown zip error " + std::to_string(static_cast<int>(code)) + ".";
}

}  // namespace qm::zip
